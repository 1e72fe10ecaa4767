// The Java twins: native methods of class telvane.Pelmora running the same
// exchanges as the C functions, with Java strings in and status texts out.
// Java texts travel as GBK bytes. The natives ignore their second argument,
// so the Java methods may be static or instance methods.

#include "Pelmora.h"

#include "GatewayProtocol.h"
#include "ResultCodes.h"

#include <jni.h>

#include <iconv.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

using namespace pelmora;

namespace {

constexpr const char* kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

bool IsHighSurrogate(jchar unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(jchar unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// UTF-16 to GBK; a character GBK cannot hold becomes '?'.
std::string Utf16ToGbk(const jchar* units, std::size_t count)
{
    iconv_t converter = ::iconv_open("GBK", kUtf16);
    if (converter == reinterpret_cast<iconv_t>(-1))
        return {};
    std::string text;
    char* in = const_cast<char*>(reinterpret_cast<const char*>(units));
    std::size_t inLeft = count * sizeof(jchar);
    while (inLeft > 0) {
        char chunk[256];
        char* out = chunk;
        std::size_t outLeft = sizeof chunk;
        std::size_t converted = ::iconv(converter, &in, &inLeft, &out, &outLeft);
        text.append(chunk, static_cast<std::size_t>(out - chunk));
        if (converted != static_cast<std::size_t>(-1) || errno == E2BIG)
            continue;
        text += '?';
        jchar unit;
        std::memcpy(&unit, in, sizeof unit);
        std::size_t skip = sizeof(jchar);
        if (IsHighSurrogate(unit) && inLeft >= 2 * sizeof(jchar)) {
            jchar next;
            std::memcpy(&next, in + sizeof(jchar), sizeof next);
            if (IsLowSurrogate(next))
                skip = 2 * sizeof(jchar);
        }
        skip = std::min(skip, inLeft);
        in += skip;
        inLeft -= skip;
    }
    ::iconv_close(converter);
    return text;
}

// Java string to byte text; a null or empty string gives an empty text. Like
// every text of the C interface, it ends at its first NUL.
std::string JStringToText(JNIEnv* env, jstring string)
{
    if (!string)
        return {};
    jsize length = env->GetStringLength(string);
    if (length <= 0)
        return {};
    const jchar* units = env->GetStringChars(string, nullptr);
    if (!units)
        return {};
    std::string text = Utf16ToGbk(units, static_cast<std::size_t>(length));
    env->ReleaseStringChars(string, units);
    text.resize(std::min(text.size(), text.find('\0')));
    return text;
}

// Byte text to Java string; an empty text gives an empty string, a text that
// is not GBK gives null.
jstring TextToJString(JNIEnv* env, std::string_view text)
{
    if (text.empty())
        return env->NewStringUTF("");
    iconv_t converter = ::iconv_open(kUtf16, "GBK");
    if (converter == reinterpret_cast<iconv_t>(-1))
        return nullptr;
    // Every GBK character, one byte or two, is one UTF-16 unit.
    std::vector<jchar> units(text.size());
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* out = reinterpret_cast<char*>(units.data());
    std::size_t outLeft = units.size() * sizeof(jchar);
    std::size_t converted = ::iconv(converter, &in, &inLeft, &out, &outLeft);
    ::iconv_close(converter);
    if (converted == static_cast<std::size_t>(-1) || inLeft != 0)
        return nullptr;
    auto count = static_cast<jsize>((units.size() * sizeof(jchar) - outLeft) / sizeof(jchar));
    return env->NewString(units.data(), count);
}

jstring SendResultText(JNIEnv* env, const SendResult& result)
{
    switch (result.outcome) {
    case Outcome::Ok:
        return TextToJString(env, result.text);
    case Outcome::NotWritable:
        return env->NewStringUTF("ER,-1");
    case Outcome::NoReply:
        return env->NewStringUTF("ER,-2");
    case Outcome::Rejected:
        return env->NewStringUTF("ER,-4");  // the gateway's text is not passed on
    default:
        return env->NewStringUTF("ER,-3");
    }
}

// A new String[]: the status text, then the record texts.
jobjectArray StatusArray(JNIEnv* env, const std::string& status, const std::vector<std::string>& records)
{
    jclass stringClass = env->FindClass("java/lang/String");
    if (!stringClass)
        return nullptr;
    jobjectArray array = env->NewObjectArray(static_cast<jsize>(records.size() + 1), stringClass, nullptr);
    env->DeleteLocalRef(stringClass);
    if (!array)
        return nullptr;
    jstring element = env->NewStringUTF(status.c_str());
    env->SetObjectArrayElement(array, 0, element);
    env->DeleteLocalRef(element);
    for (std::size_t k = 0; k < records.size(); ++k) {
        element = TextToJString(env, records[k]);
        env->SetObjectArrayElement(array, static_cast<jsize>(k + 1), element);
        if (element)
            env->DeleteLocalRef(element);
    }
    return array;
}

jobjectArray FetchResultArray(JNIEnv* env, const FetchResult& result, bool inbox)
{
    static const std::vector<std::string> none;
    switch (result.outcome) {
    case Outcome::Ok: {
        int count = result.Count();
        if (count == 0)
            return StatusArray(env, "OK,0", none);
        return StatusArray(env, "OK," + std::to_string(count), result.records);
    }
    case Outcome::ErrorReply:
        return StatusArray(env, "ER,-1" + std::to_string(result.errorDigit), none);
    case Outcome::NotWritable:
        return StatusArray(env, "ER,-1", none);
    case Outcome::SendFailed:
        return StatusArray(env, "ER,-2", none);
    case Outcome::NoReply:
        return StatusArray(env, "ER,-3", none);
    case Outcome::ReadFailed:
        return StatusArray(env, "ER,-4", none);
    case Outcome::NoTail:
        // Only the inbox has a code of its own for a missing tail.
        return StatusArray(env, inbox ? "ER,-5" : "ER,-3", none);
    case Outcome::UnknownHead:
        return StatusArray(env, inbox ? "ER,-6" : "OK,0", none);
    default:
        return StatusArray(env, "OK,0", none);
    }
}

jobjectArray Fetch(JNIEnv* env, jint handle, bool inbox)
{
    FetchOptions options;
    options.maxTextBytes = PELMORA_RECORD_SLOT - 2;  // slots of 254 bytes
    return FetchResultArray(env, GatewayFetch(handle, inbox ? kInboxFrame : kStatusFrame, options), inbox);
}

}  // namespace

extern "C" {

// Returns the handle, or -1 to -9 as TelvaneConnect; waits 400 s for the login reply.
JNIEXPORT jint JNICALL Java_telvane_Pelmora_TelvaneConnect(JNIEnv* env, jobject, jstring host, jint port,
                                                           jstring account, jstring password)
{
    return ConnectResultCode(GatewayConnect(JStringToText(env, host), port, JStringToText(env, account),
                                            JStringToText(env, password), kJavaLoginWaitMs));
}

// As TelvaneDisConnect: returns 1.
JNIEXPORT jint JNICALL Java_telvane_Pelmora_TelvaneDisConnect(JNIEnv*, jobject, jint handle)
{
    return TelvaneDisConnect(handle);
}

// Returns the message id, or "ER,-1" not writable, "ER,-2" no reply, "ER,-3"
// send or receive failed, "ER,-4" rejected.
JNIEXPORT jstring JNICALL Java_telvane_Pelmora_TelvaneSendSingleSms(JNIEnv* env, jobject, jint handle,
                                                                    jstring number, jstring text)
{
    return SendResultText(env, GatewaySend(handle, JStringToText(env, number), JStringToText(env, text), 11, 1));
}

// As TelvaneSendSingleSms, with command 13 and the caller's count.
JNIEXPORT jstring JNICALL Java_telvane_Pelmora_TelvaneSendMultSms(JNIEnv* env, jobject, jint handle,
                                                                  jstring numbers, jstring text, jint count)
{
    return SendResultText(env,
                          GatewaySend(handle, JStringToText(env, numbers), JStringToText(env, text), 13, count));
}

// As TelvaneSendSingleSms; the list may end with a comma, and the Java string
// is left as it is.
JNIEXPORT jstring JNICALL Java_telvane_Pelmora_TelvaneSendSms(JNIEnv* env, jobject, jint handle,
                                                              jstring numbers, jstring text)
{
    std::string list = JStringToText(env, numbers);
    if (!list.empty() && list.back() == ',')
        list.pop_back();
    int count = 1 + static_cast<int>(std::count(list.begin(), list.end(), ','));
    return SendResultText(env, GatewaySend(handle, list, JStringToText(env, text), count == 1 ? 11 : 13, count));
}

// Returns {"OK,n", n texts} or one status element: "OK,0", "ER,-1" to "ER,-6",
// or "ER,-1d" for a gateway error with the digit d.
JNIEXPORT jobjectArray JNICALL Java_telvane_Pelmora_TelvaneGetSms(JNIEnv* env, jobject, jint handle)
{
    return Fetch(env, handle, true);
}

// As TelvaneGetSms, without the wait for the first tail; an unknown head gives "OK,0".
JNIEXPORT jobjectArray JNICALL Java_telvane_Pelmora_TelvaneGetStatus(JNIEnv* env, jobject, jint handle)
{
    return Fetch(env, handle, false);
}

// As TelvaneQueryBalance.
JNIEXPORT jint JNICALL Java_telvane_Pelmora_TelvaneQueryBalance(JNIEnv*, jobject, jint handle)
{
    return TelvaneQueryBalance(handle);
}

// As TelvaneQueryUsed.
JNIEXPORT jint JNICALL Java_telvane_Pelmora_TelvaneQueryUsed(JNIEnv*, jobject, jint handle)
{
    return TelvaneQueryUsed(handle);
}

// As TelvaneReinforce, except that a reply of just "OK" gives 0.
JNIEXPORT jint JNICALL Java_telvane_Pelmora_TelvaneReinforce(JNIEnv* env, jobject, jint handle, jstring text1,
                                                             jstring text2)
{
    ValueResult result = GatewayTopUp(handle, JStringToText(env, text1), JStringToText(env, text2), false);
    return result.outcome == Outcome::Ok ? result.value : AccountFailureCode(result.outcome, -170);
}

// As TelvaneChangePassword, except that passwords are sent as they are.
JNIEXPORT jint JNICALL Java_telvane_Pelmora_TelvaneChangePassword(JNIEnv* env, jobject, jint handle,
                                                                  jstring account, jstring oldPassword,
                                                                  jstring newPassword)
{
    Outcome outcome = GatewayChangePassword(handle, JStringToText(env, account), JStringToText(env, oldPassword),
                                            JStringToText(env, newPassword), false);
    return outcome == Outcome::Ok ? 1 : AccountFailureCode(outcome, -180);
}

}  // extern "C"
