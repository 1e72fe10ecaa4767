/*
 * Decides who may add, change or delete accounts and set their rights, and carries it out in the
 * database. Assess makes the judgement from both accounts' stored rights. The writing functions
 * call it inside a transaction that first takes a lock named after tbl_system_zhm, so what was
 * checked still holds when the row is written. Their transaction bodies only set flags and return;
 * refusals are logged outside the transaction. Rights are a text of 0 and 1 in which right n
 * stands at position n - 1, and account 1 is exempt from it.
 */
#include "UserAccounts.h"

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Varnik/Global.h>
#include <Varnik/LoginName.h>

#include <platform/Reporting.h>

#include <QStringList>

#include <algorithm>

namespace {

// The shortest rights text ComposeRights produces, even if the highest right listed has a lower
// number.
constexpr int kSeededRights = 92;

// Used for account 1 in place of whatever login is stored or typed.
const QString kAdministratorLogin = QStringLiteral("admin");

// True when another account than `except` has a login that looks like
// `login` (the same varnik::LoginKey).
bool LoginTaken(CADODatabase& db, const QString& login, int except)
{
    // The keys are compared here rather than in the query because LoginKey is program code, so
    // every account is read until a match turns up. A read that fails throws, since answering
    // false would pass the login off as free.
    CADORecordset rs(&db);
    if (!rs.Open(QStringLiteral("select nzhindex,strdlzh from tbl_system_zhm order by nzhindex")))
        throw CAdoError(QStringLiteral("tbl_system_zhm"));
    const QString key = varnik::LoginKey(login);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        if (rs.FieldInt(QStringLiteral("nzhindex")) != except
            && varnik::LoginKey(rs.FieldString(QStringLiteral("strdlzh"))) == key)
            return true;
    }
    return false;
}

void ReportFailure(const CAdoError& error)
{
    platform::Report(error.Description(), QStringLiteral("错误"));
}

// Rights count from 1. In the text 101, rights 1 and 3 are held and right 2 is not; right 4 lies
// past the end and counts as not held, so a short or empty text needs no special care.
bool Holds(const QString& rights, int right)
{
    return right >= 1 && right <= rights.size() && rights[right - 1] == QLatin1Char('1');
}

// Whether the actor may take charge of an account, and that account's login.
struct Standing {
    // allowed is never true without managing, and both start false, so any early return from
    // Assess refuses.
    bool allowed = false;
    bool managing = false; // the actor holds 用户管理 now
    QString login;
};

// Reads both accounts as they stand now: a page left open after the actor
// lost 用户管理 must not act on what it showed when it opened.
Standing Assess(CADODatabase& db, int actor, int account)
{
    // When actor and account are the same the query gives a single row, which is why the loop
    // tests both numbers separately instead of with an else. A failed read throws rather than
    // passing for accounts without rights.
    Standing standing;
    CADORecordset rs(&db);
    if (!rs.Open(QStringLiteral("select nzhindex,strdlzh,strqx from tbl_system_zhm where nzhindex in (?,?)"),
                 {actor, account}))
        throw CAdoError(QStringLiteral("tbl_system_zhm"));
    QString actorRights;
    QString accountRights;
    bool actorFound = false;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const int number = rs.FieldInt(QStringLiteral("nzhindex"));
        if (number == account) {
            standing.login = rs.FieldString(QStringLiteral("strdlzh"));
            accountRights = rs.FieldString(QStringLiteral("strqx"));
        }
        if (number == actor) {
            actorFound = true;
            actorRights = rs.FieldString(QStringLiteral("strqx"));
        }
    }
    if (account == kAdministratorAccount)
        standing.login = kAdministratorLogin;
    // Account 1 is let through before any rights text is consulted, so its own stored text does
    // not matter.
    if (actor == kAdministratorAccount) {
        standing.managing = true;
        standing.allowed = true;
        return standing;
    }
    // An actor whose own row is gone manages nothing, even if the page is still open.
    standing.managing = actorFound && Holds(actorRights, kUserManagementRight);
    // For any other actor account 1 stays out of reach, however many rights that actor holds.
    if (!standing.managing || account == kAdministratorAccount)
        return standing;
    // Every right the account holds must be one the actor holds too.
    for (int i = 0; i < accountRights.size(); ++i) {
        // One missing right is enough to refuse. If the account has 0110 and the actor holds right
        // 2 but not right 3, the loop stops at i = 2, which is right 3.
        if (accountRights[i] == QLatin1Char('1') && !Holds(actorRights, i + 1))
            return standing;
    }
    standing.allowed = true;
    return standing;
}

bool ActorManages(CADODatabase& db, int actor)
{
    // The account is compared with itself only to get its row read; just the managing half of the
    // answer is used.
    return Assess(db, actor, actor).managing;
}

} // namespace

// Sets account to the new number on Saved and leaves it 0 on any other outcome.
AccountOutcome AddAccount(CADODatabase& db, int actor, const AccountFields& fields, int& account)
{
    account = 0;
    const QString login = varnik::NormalizedLogin(fields.login);
    if (login.isEmpty())
        return AccountOutcome::EmptyLogin;
    // The hash is made before the transaction so that the lock is not held meanwhile. An empty
    // result counts as failure, so no account is stored without a password hash.
    const QString hash = CGlobal::AccountPasswordHash(fields.password);
    if (hash.isEmpty())
        return AccountOutcome::Failed;
    bool duplicate = false;
    bool noRight = false;
    try {
        db.RunInTransaction([&] {
            // Two workstations adding the same login: the second waits and sees the first.
            db.HoldTransactionLock(QStringLiteral("tbl_system_zhm"));
            // The right is tested before the login, so an actor without it does not learn whether
            // the login exists.
            noRight = !ActorManages(db, actor);
            if (noRight)
                return;
            // The new account has no number yet; 0 exempts none, so every stored login is
            // compared.
            duplicate = LoginTaken(db, login, 0);
            if (duplicate)
                return;
            CADORecordset rs(&db);
            // In SQL a comparison with NULL matches no row. The query is there to give an empty
            // recordset with the table's columns for AddNew.
            rs.Open(QStringLiteral("select * from tbl_system_zhm where nzhindex=NULL"));
            rs.AddNew();
            rs.SetField(QStringLiteral("strdlzh"), login);
            rs.SetField(QStringLiteral("strdlkl"), hash);
            rs.SetField(QStringLiteral("strName"), fields.name);
            rs.SetField(QStringLiteral("strsj"), fields.mobile);
            rs.SetField(QStringLiteral("strphon"), fields.fixed);
            rs.Update();
            // nzhindex was not set above, so its value comes from the database and can be read
            // only after Update.
            account = rs.FieldInt(QStringLiteral("nzhindex"));
        });
    } catch (const CAdoError& error) {
        // The body may have set the number before the transaction failed, and the caller must not
        // be given the number of a row that was not kept.
        account = 0;
        ReportFailure(error);
        return AccountOutcome::Failed;
    }
    if (noRight) {
        LogRefusal(db, actor, QStringLiteral("添加用户") + login);
        return AccountOutcome::NoRight;
    }
    return duplicate ? AccountOutcome::DuplicateLogin : AccountOutcome::Saved;
}

// An actor who manages accounts but is outranked may still change the name and telephones; only
// the login and password need full standing.
AccountOutcome ModifyAccount(CADODatabase& db, int actor, int account, const AccountFields& fields)
{
    if (account == kAdministratorAccount && actor != kAdministratorAccount) {
        LogRefusal(db, actor, QStringLiteral("修改用户admin的信息"));
        return AccountOutcome::AdministratorOnly;
    }
    // Account 1 is exempt because its login is fixed and the typed one is ignored.
    if (account != kAdministratorAccount && varnik::NormalizedLogin(fields.login).isEmpty())
        return AccountOutcome::EmptyLogin;
    QString hash;
    // An empty password means leave it alone: the hash stays empty, and that later chooses the
    // update without strdlkl.
    if (!fields.password.isEmpty()) {
        hash = CGlobal::AccountPasswordHash(fields.password);
        if (hash.isEmpty())
            return AccountOutcome::Failed;
    }
    bool duplicate = false;
    bool outranked = false;
    bool noRight = false;
    QString stored; // the account's login before the change
    try {
        db.RunInTransaction([&] {
            // Cleared inside the body so that, should it be run more than once, the flags describe
            // the last run.
            outranked = false;
            noRight = false;
            db.HoldTransactionLock(QStringLiteral("tbl_system_zhm"));
            const Standing standing = Assess(db, actor, account);
            stored = standing.login;
            noRight = !standing.managing;
            if (noRight)
                return;
            // A login left as stored stays, even one stored before logins were normalised.
            QString login = kAdministratorLogin;
            if (account != kAdministratorAccount)
                login = fields.login == standing.login ? standing.login : varnik::NormalizedLogin(fields.login);
            // With the password box empty and the login as stored, this test is false and the save
            // goes ahead even for an account that outranks the actor.
            if (!standing.allowed && (!hash.isEmpty() || login != standing.login)) {
                outranked = true;
                return;
            }
            // An unchanged login is not looked up, so a similar login already in the table does
            // not stop someone from correcting a telephone number. For a changed one, the
            // account's own row is left out of the search.
            duplicate = login != standing.login && LoginTaken(db, login, account);
            if (duplicate)
                return;
            CADORecordset rs(&db);
            // Two statements are needed: with one, an empty hash would overwrite the stored
            // password.
            if (hash.isEmpty())
                rs.Execute(QStringLiteral("update tbl_system_zhm set strdlzh=?,strName=?,strsj=?,strphon=? where nzhindex=?"),
                           {login, fields.name, fields.mobile, fields.fixed, account});
            else
                rs.Execute(QStringLiteral("update tbl_system_zhm set strdlzh=?,strdlkl=?,strName=?,strsj=?,strphon=? "
                                          "where nzhindex=?"),
                           {login, hash, fields.name, fields.mobile, fields.fixed, account});
        });
    } catch (const CAdoError& error) {
        ReportFailure(error);
        return AccountOutcome::Failed;
    }
    if (noRight) {
        LogRefusal(db, actor, QStringLiteral("修改用户") + stored + QStringLiteral("的信息"));
        return AccountOutcome::NoRight;
    }
    if (outranked) {
        LogRefusal(db, actor, QStringLiteral("修改用户") + stored + QStringLiteral("的登陆帐号或口令"));
        return AccountOutcome::Outranked;
    }
    return duplicate ? AccountOutcome::DuplicateLogin : AccountOutcome::Saved;
}

// Takes no lock, so the answer is good for enabling controls but may be out of date a moment
// later; the writing functions assess again. A read error is reported and answers no.
bool MayManage(CADODatabase& db, int actor, int account)
{
    try {
        return Assess(db, actor, account).allowed;
    } catch (const CAdoError& error) {
        ReportFailure(error);
        return false;
    }
}

// Tells lacking 用户管理 apart from being outranked, which MayManage does not. Here too a read error
// is reported and answers no.
bool HoldsUserManagement(CADODatabase& db, int actor)
{
    try {
        return ActorManages(db, actor);
    } catch (const CAdoError& error) {
        ReportFailure(error);
        return false;
    }
}

// Deletes all the accounts or none, with account 1 passed over. Given 3, 1 and 5 where 5 outranks
// the actor, nothing is deleted and refused becomes 5; if 5 does not, 3 and 5 go and 1 stays.
// refused is filled on Saved and Outranked, and left untouched on NoRight and Failed.
AccountOutcome DeleteAccounts(CADODatabase& db, int actor, const std::vector<int>& accounts, std::vector<int>* refused)
{
    std::vector<int> outranking;
    QStringList logins;
    bool noRight = false;
    const bool administrator
        = std::find(accounts.begin(), accounts.end(), kAdministratorAccount) != accounts.end();
    // Account 1 is never deleted; only another account asking for it oversteps.
    if (administrator && actor != kAdministratorAccount)
        LogRefusal(db, actor, QStringLiteral("删除用户admin"));
    try {
        db.RunInTransaction([&] {
            // The lists are emptied here for the same reason as the flags in ModifyAccount: a
            // repeated run must not add to the results of an earlier one.
            outranking.clear();
            logins.clear();
            db.HoldTransactionLock(QStringLiteral("tbl_system_zhm"));
            // There is no early return here. Without the right each Assess below refuses as well,
            // so the loop gathers the logins that the log line needs.
            noRight = !ActorManages(db, actor);
            std::vector<int> deletable;
            for (int account : accounts) {
                if (account == kAdministratorAccount)
                    continue;
                const Standing standing = Assess(db, actor, account);
                if (standing.allowed) {
                    deletable.push_back(account);
                } else {
                    outranking.push_back(account);
                    logins << standing.login;
                }
            }
            if (noRight || !outranking.empty())
                return;
            // All deletions share this transaction, so they stand or fall together.
            CADORecordset rs(&db);
            for (int account : deletable)
                rs.Execute(QStringLiteral("delete from tbl_system_zhm where nzhindex=?"), {account});
        });
    } catch (const CAdoError& error) {
        ReportFailure(error);
        return AccountOutcome::Failed;
    }
    if (noRight) {
        // The list is empty when only account 1 was asked for; that attempt has been logged above
        // and needs no second line.
        if (!logins.isEmpty())
            LogRefusal(db, actor, QStringLiteral("删除用户") + logins.join(QLatin1Char(',')));
        return AccountOutcome::NoRight;
    }
    if (refused)
        *refused = outranking;
    if (!outranking.empty()) {
        LogRefusal(db, actor, QStringLiteral("删除用户") + logins.join(QLatin1Char(',')));
        return AccountOutcome::Outranked;
    }
    return AccountOutcome::Saved;
}

// what is a phrase such as 添加用户 with the login, set between 越权 and 已拒绝. The time comes from the
// database through GetDate, so lines from different workstations share one clock. Callers use this
// outside their transactions, so undoing one does not take the log line with it.
void LogRefusal(CADODatabase& db, int actor, const QString& what)
{
    CADORecordset rs(&db);
    rs.Open(QStringLiteral("insert into tbl_system_logm (nzhindex,Datecz,strsj) values (?,GetDate(),?)"),
            {actor, QStringLiteral("越权") + what + QStringLiteral("，已拒绝")});
}

// If the table cannot be opened the list is empty, and ComposeRights then grants and withdraws
// nothing.
std::vector<RightNode> LoadRights(CADODatabase& db)
{
    std::vector<RightNode> rights;
    CADORecordset rs(&db);
    if (!rs.Open(QStringLiteral("select * from tbl_dic_qx order by nqxindex")))
        return rights;
    for (; !rs.IsEOF(); rs.MoveNext())
        rights.push_back({rs.FieldInt(QStringLiteral("nqxindex")), rs.FieldString(QStringLiteral("strqx")),
                          rs.FieldInt(QStringLiteral("nparqxindex"))});
    return rights;
}

// Long enough for the highest right number: a highest number of 95 gives 95, one of 40 gives 92.
// ComposeRights relies on this when it writes by position.
int RightsTextLength(const std::vector<RightNode>& rights)
{
    int length = kSeededRights;
    for (const RightNode& right : rights)
        length = std::max(length, right.number);
    return length;
}

QString ComposeRights(const QString& current, const std::vector<RightNode>& rights, const std::set<int>& ticked,
                      const std::function<bool(int)>& granterHolds)
{
    // The text is never shortened: if it is longer than the listed rights need, the extra
    // positions are kept.
    QString text = current.left(std::max<int>(RightsTextLength(rights), current.size()));
    while (text.size() < RightsTextLength(rights))
        text.append(QLatin1Char('0'));
    // Any character other than 1 becomes 0, the same reading that Holds gives it.
    for (QChar& c : text) {
        if (c != QLatin1Char('1'))
            c = QLatin1Char('0');
    }
    for (const RightNode& right : rights) {
        // Rights the granter lacks stay as they were, neither given nor taken. With 110 stored,
        // ticks on right 3 alone and a granter holding 2 and 3, right 1 stays, 2 is withdrawn and
        // 3 given: 101, then zeros to the full length. A number below 1 has no position in the
        // text.
        if (right.number < 1 || !granterHolds(right.number))
            continue;
        text[right.number - 1] = ticked.count(right.number) ? QLatin1Char('1') : QLatin1Char('0');
    }
    return text;
}

// Writes without checking anyone's standing; StoreRights assesses first and calls this within the
// same transaction.
void SaveRights(CADODatabase& db, int account, const QString& rights)
{
    CADORecordset rs(&db);
    rs.Execute(QStringLiteral("update tbl_system_zhm set strqx=? where nzhindex=?"), {rights, account});
}

AccountOutcome StoreRights(CADODatabase& db, int actor, int account, const std::vector<RightNode>& rights,
                           const std::set<int>& ticked)
{
    // Not even account 1 can set its own rights, since they are not read from the text; only
    // another actor's attempt is logged.
    if (account == kAdministratorAccount) {
        if (actor != kAdministratorAccount)
            LogRefusal(db, actor, QStringLiteral("设置用户admin的权限"));
        return AccountOutcome::AdministratorOnly;
    }
    bool outranked = false;
    bool noRight = false;
    QString outranking;
    try {
        db.RunInTransaction([&] {
            db.HoldTransactionLock(QStringLiteral("tbl_system_zhm"));
            const Standing standing = Assess(db, actor, account);
            noRight = !standing.managing;
            outranked = !standing.allowed;
            outranking = standing.login;
            if (noRight || outranked)
                return;
            // Account 1 needs no text because holds answers yes for it at once.
            const QString actorRights = actor == kAdministratorAccount ? QString() : RightsOf(db, actor);
            const auto holds = [&](int right) { return actor == kAdministratorAccount || Holds(actorRights, right); };
            // The stored rights are read again under the lock, so the ticks are applied to what
            // the account has now and not to what a dialog showed earlier.
            SaveRights(db, account, ComposeRights(RightsOf(db, account), rights, ticked, holds));
        });
    } catch (const CAdoError& error) {
        ReportFailure(error);
        return AccountOutcome::Failed;
    }
    if (noRight || outranked) {
        LogRefusal(db, actor, QStringLiteral("设置用户") + outranking + QStringLiteral("的权限"));
        // An actor without 用户管理 sets both flags, because allowed is false then too, so noRight
        // must be asked first to give the right reason.
        return noRight ? AccountOutcome::NoRight : AccountOutcome::Outranked;
    }
    return AccountOutcome::Saved;
}

// A missing account or a failed open gives an empty text, which Holds takes as no rights.
QString RightsOf(CADODatabase& db, int account)
{
    CADORecordset rs(&db);
    if (!rs.Open(QStringLiteral("select strqx from tbl_system_zhm where nzhindex=?"), {account}) || rs.IsEOF())
        return {};
    return rs.FieldString(QStringLiteral("strqx"));
}
