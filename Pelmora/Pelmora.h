#pragma once
// Pelmora: client of the SMS gateway's text protocol over TCP.
//
// Each function runs one exchange with the gateway on the caller's thread
// and reports its outcome as an integer (negative for failures). Nothing is
// shown, logged, thrown or retried; the library keeps no state between calls.
// Texts are NUL-terminated byte strings, GBK in practice; a null text pointer
// is read as an empty text.
//
// Exports. The original library exported these by ordinal as well as by name;
// ELF has names only, which callers resolve with dlsym. The ordinals are kept
// here for reference:
//
//   1 TelvaneConnect          7 TelvaneQueryUsed
//   2 TelvaneDisConnect       8 TelvaneReinforce
//   3 TelvaneSendSingleSms    9 TelvaneChangePassword
//   4 TelvaneSendMultSms     10 TelvaneGetStatus
//   5 TelvaneGetSms          11 TelvaneSendSms
//   6 TelvaneQueryBalance
//
// The Java twins are native methods of class telvane.Pelmora, exported as
// Java_telvane_Pelmora_<method> when the library is built with a JDK:
//
//  12 TelvaneChangePassword  18 TelvaneQueryUsed
//  13 TelvaneConnect         19 TelvaneReinforce
//  14 TelvaneDisConnect      20 TelvaneSendMultSms
//  15 TelvaneGetSms          21 TelvaneSendSingleSms
//  16 TelvaneGetStatus       22 TelvaneSendSms
//  17 TelvaneQueryBalance
//
// Waits. Every wait for the gateway lasts 40 s (the Java connect waits 400 s
// for the login reply), the drain before an exchange 40 ms, the pauses after
// a connect and a send 120 ms. For tests, the environment variable
// PELMORA_WAIT_DIVISOR (an integer from 1 to 10000, read once per process)
// divides every wait and pause by its value, to at least 1 ms each.
//
// Buffers. The reply buffer of the send functions must hold 254 bytes and the
// record buffer of the fetches 20 slots of 255 bytes (5100 bytes); the library
// never writes more than that, whatever the gateway sends.

#define PELMORA_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

// Size of one record slot of TelvaneGetStatus and TelvaneGetSms, and the most
// records one fetch stores.
#define PELMORA_RECORD_SLOT 255
#define PELMORA_RECORD_SLOTS 20
// Size of the reply buffer of the send functions.
#define PELMORA_REPLY_BUFFER 254

// Opens a session: connects to host:port (a dotted IPv4 address or a host
// name), waits for the greeting and logs in. Returns the session handle (1 or
// more), or -1 the socket could not be made, -2 the host was not resolved or
// not reached, -3 no greeting, -4 greeting read failed, -5 greeting rejected,
// -6 not writable, -7 login send failed, -8 login reply read failed, -9 login
// rejected or unanswered. A failed connect leaves nothing to disconnect.
PELMORA_API int TelvaneConnect(const char* host, int port, const char* account, const char* password);

// Closes the session without telling the gateway. Returns 1 always.
PELMORA_API int TelvaneDisConnect(int handle);

// Sends text to one number (command 11, count 1). Returns 1 accepted (reply
// holds the message id), 0 rejected (reply holds the gateway's text), 0 send
// or receive failed, -1 not writable, -2 no reply; reply is written only for
// an accepted or rejected send.
PELMORA_API int TelvaneSendSingleSms(int handle, const char* number, const char* text, char* reply);

// Sends text to a comma-separated number list with command 13 and the caller's
// count, unchanged. Results and reply as TelvaneSendSingleSms.
PELMORA_API int TelvaneSendMultSms(int handle, const char* numbers, const char* text, int count, char* reply);

// Sends text to a comma-separated number list; one trailing comma is removed
// from the caller's list in place. A single number goes with command 11,
// several with command 13 and their count. Results and reply as
// TelvaneSendSingleSms.
PELMORA_API int TelvaneSendSms(int handle, char* numbers, const char* text, char* reply);

// Fetches incoming messages into records (slot k at byte 255 * k, each a text
// of at most 254 bytes; slots beyond those read are left alone). Returns the
// count 1 to 20; 0 when there is nothing, the reply is not recognised or the
// first text has 10 bytes or fewer; -1 not writable, -2 send failed, -3 no
// reply, -4 read failed; -10 - d for a gateway error with the digit d.
PELMORA_API int TelvaneGetSms(int handle, char* records);

// Fetches status reports; as TelvaneGetSms.
PELMORA_API int TelvaneGetStatus(int handle, char* records);

// Returns the account's balance as the gateway sent it, or -150 not writable,
// -151 no reply, -152 send or receive failed, -153 reply not ending in "OK".
PELMORA_API int TelvaneQueryBalance(int handle);

// Returns the amount used as the gateway sent it, or -160 to -163 as
// TelvaneQueryBalance.
PELMORA_API int TelvaneQueryUsed(int handle);

// Tops the account up with the two top-up texts. Returns the value the
// gateway sent, or -170 not writable, -171 no reply, -172 send or receive
// failed, -173 reply not ending in "OK" or no longer than "OK".
PELMORA_API int TelvaneReinforce(int handle, const char* text1, const char* text2);

// Changes the account's password; passwords shorter than 6 bytes are filled
// with "0" to 6. Returns 1 accepted, or -180 not writable, -181 no reply,
// -182 send or receive failed, -183 rejected.
PELMORA_API int TelvaneChangePassword(int handle, const char* account, const char* oldPassword,
                                      const char* newPassword);

#ifdef __cplusplus
}
#endif
