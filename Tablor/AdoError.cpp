/*
 * Builds the error object for failed database calls and the Chinese texts that tell the user what
 * went wrong, from fixed provider-style messages to explanations of a refused connection.
 * IsSqlState and the digit test beside it decide which error codes a text may quote; a code of any
 * other shape is left out. For a refused open, OpenRefusalText words the kind of refusal, and
 * RefusedOpenText or RefusedOpenTextAlone then decides which further words follow it. No state is
 * kept between calls.
 */
#include <Tablor/AdoError.h>

#include <algorithm>

// The UTF-8 copy is taken from m_description because the parameter has already been moved from.
// Members are initialised in the order the class declares them, so m_description must stay
// declared before m_utf8.
CAdoError::CAdoError(QString description, QString sqlState, bool retryable)
    : m_description(std::move(description))
    , m_sqlState(std::move(sqlState))
    , m_retryable(retryable)
    , m_utf8(m_description.toUtf8())
{
}

namespace tablor {

QString ItemNotFoundText()
{
    return QStringLiteral("在对应所需名称或序数的集合中，未找到项目。");
}

QString NoCurrentRecordText()
{
    return QStringLiteral("BOF 或 EOF 中有一个是“真”，或者当前记录已被删除，所需的操作要求一个当前的记录。");
}

QString ObjectClosedText()
{
    return QStringLiteral("对象关闭时，不允许操作。");
}

QString TypeMismatchText()
{
    return QStringLiteral("类型不匹配。");
}

QString BadArgumentText()
{
    return QStringLiteral("参数类型不正确，或不在可以接受的范围之内，或与其他参数冲突。");
}

QString RowNotLocatedText()
{
    return QStringLiteral("无法为更新定位行。一些值可能已在最后一次读取后已更改。");
}

QString NotUpdatableText()
{
    return QStringLiteral("无法更新：该字段或记录集没有唯一的基本表。");
}

// For a transaction that is still open but refuses statements until it is rolled back;
// TransactionRolledBackText is for one where the rollback has already happened.
QString TransactionAbortedText()
{
    return QStringLiteral("事务中已有语句失败，事务回滚之前不能再执行语句。");
}

QString NulInTextText()
{
    return QStringLiteral("文本中含有空字符（NUL），不能保存。");
}

QString NotCapableText()
{
    return QStringLiteral("对象或提供者不能执行所需的操作。");
}

QString CancelledText()
{
    return QStringLiteral("操作已被取消。");
}

QString DatabaseBusyText()
{
    return QStringLiteral("数据库正忙，请稍后再试");
}

QString TransactionRevokedText()
{
    return QStringLiteral("处理中发生了错误，这次操作已撤销，没有保存任何内容，请重新操作。");
}

// Promises that nothing was saved, so it fits only where a commit cannot have gone through. Where
// that is uncertain, ConnectionLostOutcomeUnknownText is the one to use.
QString ConnectionLostText()
{
    return QStringLiteral("与数据库的连接中断，这一步没有完成，没有保存任何内容。请检查网络和数据库服务器后重新操作。");
}

QString ConnectionLostOutcomeUnknownText()
{
    return QStringLiteral("与数据库的连接中断，不能确定这次操作是否已经保存。请先查看结果，再决定是否重新操作。");
}

bool IsSqlState(const QString& code)
{
    // Checks the shape alone: "08006" and "HY000" pass, "hy000" and an empty code do not. Five
    // plain digits pass too, whatever they mean.
    return code.size() == 5 && std::all_of(code.begin(), code.end(), [](QChar c) {
               return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
           });
}

QString ServerState(const QString& code)
{
    return IsSqlState(code) ? code : QString();
}

namespace {

// SQLite's result codes, extended ones too, are numbers of a few digits.
bool IsResultCode(const QString& code)
{
    // The test for empty is needed because all_of is true on an empty range. "2067" passes; a
    // signed number such as "-1" does not.
    return !code.isEmpty() && code.size() <= 5
        && std::all_of(code.begin(), code.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

} // namespace

QString EngineErrorText(const QString& code)
{
    // The code is quoted only in one of the two known shapes, so other driver text handed in as a
    // code never reaches the message.
    if (!IsSqlState(code) && !IsResultCode(code))
        return QStringLiteral("数据库出错，这一步没有完成。请联系系统管理员。");
    return QStringLiteral("数据库出错，这一步没有完成（错误代码 %1）。请联系系统管理员。").arg(code);
}

QString FailedStepText(const QString& step, const CAdoError& error)
{
    // The description of a lost connection is returned without the failed step's name in front.
    if (IsConnectionLost(error))
        return error.Description();
    // Both values go into one arg call, so a "%2" inside the step's name stays as it is; chained
    // calls would replace it.
    return QStringLiteral("%1失败。\n%2").arg(step, error.Description());
}

bool IsConnectionLost(const CAdoError& error)
{
    // An exact match: other connection states, such as 08001, do not count as a lost connection.
    return error.SqlState() == QLatin1String("08006");
}

bool IsCancelled(const CAdoError& error)
{
    return error.SqlState() == QLatin1String("HY008");
}

QString TransactionRolledBackText()
{
    return QStringLiteral("事务中有语句失败，整个事务已回滚，没有保存任何内容。");
}

QString OpenFailureText(const QString& engine, const QString& message, const QString& state, const QString& user,
                        const QString& password)
{
    // The empty password is tested first because every string contains the empty one, which would
    // withhold every message. Case is ignored: with password "Abc1", a message holding "abc1" is
    // withheld. A user name equal to the password withholds the message even if the password is
    // not found in it.
    if (password.isEmpty()
        || (!message.contains(password, Qt::CaseInsensitive) && user.compare(password, Qt::CaseInsensitive) != 0))
        return message;
    return QStringLiteral("%1 %2: the connection failed; the driver's message is not shown because it holds the "
                          "password.")
        .arg(engine, state.isEmpty() ? QStringLiteral("HY000") : state);
}

QString OpenRefusalText(OpenRefusal refusal, bool serverEmpty, const QString& state)
{
    // An empty result means there is no text for this kind, and RefusedOpenText relies on that to
    // fall back to the server's reason. serverEmpty matters only for ServerUnreachable and state
    // only for ServerRefused.
    switch (refusal) {
    case OpenRefusal::ServerUnreachable:
        if (serverEmpty)
            return QStringLiteral("DATASERVER（服务器）是空的，连接的是这台计算机，但这台计算机上没有应答的数据库服务器："
                                  "请填写数据库服务器的名称或地址");
        return QStringLiteral("连接不上数据库服务器：请检查 DATASERVER（服务器）是否写对，"
                              "数据库服务器是否已经启动、是否允许这台计算机连接");
    case OpenRefusal::TlsRefused:
        return QStringLiteral("加密连接没有建立：服务器不接受 SSLMODE（加密）所要求的加密连接，"
                              "或者服务器的证书不能用 SSLROOTCERT（根证书）验证；请检查这两项，或在服务器上开启 SSL");
    case OpenRefusal::PasswordWanted: return QStringLiteral("服务器要求口令，但没有设置 PASSWORD（口令）");
    case OpenRefusal::PasswordRefused:
        return QStringLiteral("服务器拒绝登录：PASSWORD（口令）不对，或服务器上没有 USER（用户）所写的用户");
    case OpenRefusal::ServerFull:
        return QStringLiteral("数据库服务器连接数已满：服务器上的连接已达到它的 max_connections 设置。"
                              "请关闭不用的程序后再试，或请管理员调大服务器的 max_connections（postgresql.conf），"
                              "再重新启动数据库服务器");
    case OpenRefusal::AccessRefused:
        return QStringLiteral("数据库服务器不允许这个连接：服务器的设置（pg_hba.conf）没有允许这台计算机以 USER（用户）"
                              "所写的用户连接这个数据库，或这个用户不能登录，或服务器只接受加密连接而 SSLMODE（加密）"
                              "没有要求加密。请检查 USER（用户）和 SSLMODE（加密），或请管理数据库服务器的人允许这台计算机连接");
    case OpenRefusal::ServerStarting:
        return QStringLiteral("数据库服务器正在启动，还不接受连接：请稍等片刻再试；"
                              "如果几分钟后还是这样，请联系管理数据库服务器的人");
    case OpenRefusal::ServerStopping:
        return QStringLiteral("数据库服务器正在关闭，不再接受连接：请等服务器重新启动后再试；"
                              "如果服务器一直没有重新启动，请联系管理数据库服务器的人");
    case OpenRefusal::ServerRecovering:
        return QStringLiteral("数据库服务器正在恢复数据（或是一台不接受连接的备用服务器），暂时不接受连接：请稍等片刻再试；"
                              "如果一直这样，请联系管理数据库服务器的人，并检查 DATASERVER（服务器）是否写对");
    case OpenRefusal::ConnectionClosed:
        return QStringLiteral("数据库服务器接受连接后马上断开了：服务器可能正在停止或重新启动，"
                              "或者 DATASERVER（服务器）所写的地址上不是数据库服务器。请稍等片刻再试；如果一直这样，"
                              "请检查 DATASERVER（服务器）是否写对，或联系管理数据库服务器的人");
    case OpenRefusal::ServerSilent:
        return QStringLiteral("数据库服务器接受了连接，但在规定的时间内没有应答：服务器可能负担过重或没有响应，"
                              "或者 DATASERVER（服务器）所写的地址上不是数据库服务器。请稍后再试；如果一直这样，"
                              "请检查 DATASERVER（服务器）是否写对，或联系管理数据库服务器的人");
    case OpenRefusal::ServerRefused:
        // A state without the SQLSTATE shape, an empty one included, gets the sentence that
        // mentions no code.
        if (!IsSqlState(state))
            return QStringLiteral("数据库服务器拒绝了连接：请稍后再试；如果一直这样，请联系管理数据库服务器的人");
        return QStringLiteral("数据库服务器拒绝了连接（错误代码 %1）：请稍后再试；"
                              "如果一直这样，请把错误代码告诉管理数据库服务器的人")
            .arg(state);
    case OpenRefusal::NoDatabase:
    case OpenRefusal::None: break;
    }
    return QString();
}

// Every kind that gives true here must have a text in OpenRefusalText: RefusedOpenText returns
// that text at once, without checking whether it is empty.
bool RefusalToldInChineseAlone(OpenRefusal refusal)
{
    switch (refusal) {
    case OpenRefusal::ServerUnreachable:
    case OpenRefusal::ServerFull:
    case OpenRefusal::AccessRefused:
    case OpenRefusal::ServerStarting:
    case OpenRefusal::ServerStopping:
    case OpenRefusal::ServerRecovering:
    case OpenRefusal::ConnectionClosed:
    case OpenRefusal::ServerSilent:
    case OpenRefusal::ServerRefused: return true;
    case OpenRefusal::None:
    case OpenRefusal::TlsRefused:
    case OpenRefusal::PasswordWanted:
    case OpenRefusal::PasswordRefused:
    case OpenRefusal::NoDatabase: break;
    }
    return false;
}

QString RefusedOpenText(OpenRefusal refusal, bool serverEmpty, const QString& reason, const QString& state)
{
    const QString told = OpenRefusalText(refusal, serverEmpty, state);
    // The server's words name nothing more to mend here; they go to the log.
    if (RefusalToldInChineseAlone(refusal))
        return told;
    // PasswordRefused with a reason gives the Chinese text, a line break and the reason.
    // NoDatabase has no text in OpenRefusalText, so the reason stands alone.
    if (told.isEmpty() || reason.isEmpty())
        return told.isEmpty() ? reason : told;
    return told + QLatin1Char('\n') + reason;
}

QString RefusedOpenTextAlone(OpenRefusal refusal, bool serverEmpty, const QString& reason, const QString& state,
                             const QString& told)
{
    // The reason is used only when no kind of refusal was recognised. For a known kind it is
    // dropped, and only the caller's own words in told may follow on a second line.
    if (refusal == OpenRefusal::None)
        return reason;
    // NoDatabase is handled apart because OpenRefusalText gives an empty string for it.
    const QString kind = refusal == OpenRefusal::NoDatabase ? NoDatabaseText()
                                                            : OpenRefusalText(refusal, serverEmpty, state);
    return told.isEmpty() ? kind : kind + QLatin1Char('\n') + told;
}

QString NoDatabaseText()
{
    return QStringLiteral("数据库服务器上没有 DATA（数据库）所写的数据库：请检查 DATA（数据库）是否写对；"
                          "如果数据库还没有建立，请先运行数据库更新程序 Schemore 建立它");
}

QString RefusedSocketText(SocketRefusal why, const QString& socket, const QString& entry, const QString& sslMode)
{
    // What another account could do with the socket is why nothing was sent.
    const QString notSent = QStringLiteral("，所以没有连接，口令也没有发出。");
    const QString useAddress = QStringLiteral("请在 DATASERVER（服务器）中填写数据库服务器的地址（例如 127.0.0.1）");
    // Ends in a semicolon, so each case that uses it has to continue with a clause of its own.
    const QString folder = QStringLiteral("DATASERVER（服务器）写的是文件夹 %1，要通过其中的套接字连接这台计算机上的"
                                          "数据库服务器；")
                               .arg(socket);
    // Already holds notSent and useAddress; the cases that end with it must not add them again.
    const QString posing = QStringLiteral("，其他用户可以在那里冒充数据库服务器") + notSent + useAddress
        + QStringLiteral("，或让数据库服务器把套接字放在只有这个用户或 root 可以写入的文件夹中"
                         "（服务器的 unix_socket_directories 设置），每一级上层文件夹也是这样。");
    switch (why) {
    // An abstract socket has no place in the file system, so no folder permissions guard its name
    // and the folder wording does not apply.
    case SocketRefusal::Abstract:
        return QStringLiteral("DATASERVER（服务器）写的 %1 是一个抽象套接字，任何用户都可以用这个名字冒充数据库服务器")
                   .arg(socket)
            + notSent + useAddress + QStringLiteral("，或只有这个用户或 root 可以写入的套接字文件夹。");
    case SocketRefusal::Tls:
        return folder
            + QStringLiteral("套接字不能用加密连接，而 SSLMODE（加密）是 %1，要求加密").arg(sslMode) + notSent
            + useAddress + QStringLiteral("，或在 SSLMODE（加密）中不要求加密（只在数据库服务器就在这台计算机上时）。");
    // This case and the next two report a folder that cannot be used at all, so they leave out the
    // warning about impersonation.
    case SocketRefusal::Missing:
        return folder + QStringLiteral("但这个文件夹不存在，没有连接。请检查 DATASERVER（服务器）是否写对，"
                                       "数据库服务器是否已经启动。");
    case SocketRefusal::NotAFolder:
        return folder + QStringLiteral("但它（或它所在的某一级）不是文件夹，没有连接。请检查 DATASERVER（服务器）是否写对。");
    case SocketRefusal::Unreachable:
        return folder + QStringLiteral("但这个文件夹打不开，没有连接。请检查 DATASERVER（服务器）是否写对，"
                                       "这个用户能否进入这个文件夹。");
    case SocketRefusal::AnotherAccount:
        return folder + QStringLiteral("但 %1 属于其他用户").arg(entry) + posing;
    case SocketRefusal::Link:
        return folder + QStringLiteral("但路径上的 %1 是其他用户可以放置或更改的链接").arg(entry) + posing;
    case SocketRefusal::OthersRename:
        return folder + QStringLiteral("但其他用户可以在文件夹 %1 中改名或删除").arg(entry) + posing;
    case SocketRefusal::OthersWrite:
        return folder + QStringLiteral("但其他用户可以写入这个文件夹") + posing;
    }
    return QString();
}

} // namespace tablor
