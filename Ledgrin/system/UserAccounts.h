#pragma once
// The operator accounts of tbl_system_zhm and their rights, without
// widgets: the user page and the rights dialog only move values and map
// the outcomes to their messages.
//
// Rules kept here: a password is only ever set (hashed) and never read
// back; a new or renamed login is stored normalised and no two logins look
// alike (varnik::LoginKey); every change is made by an account that holds
// 用户管理 (right 42) at that moment, read from the database inside the
// change; only account 1 changes account 1, which is never deleted and
// never given rights; an account never grants or takes away a right it
// does not hold itself; apart from account 1, no account changes the
// login, password or rights of, or deletes, an account holding a right it
// lacks. Every refusal of those rules is written to the operation log under
// the account that tried ("越权…，已拒绝"); account 1 oversteps none of them,
// so what it cannot do to itself (delete it, give it rights) is no refusal
// to log. A rights text covers every right of the dictionary.

#include <QString>

#include <functional>
#include <set>
#include <vector>

class CADODatabase;

// The administrator, who holds every right.
constexpr int kAdministratorAccount = 1;
// 用户管理: the right every account change needs.
constexpr int kUserManagementRight = 42;

struct AccountFields {
    QString login;    // strdlzh
    QString name;     // strName
    QString password; // empty on a change: the stored password stays
    QString mobile;   // strsj
    QString fixed;    // strphon
};

enum class AccountOutcome {
    Saved,
    EmptyLogin,        // "请输入用户名！"
    DuplicateLogin,    // "该用户名已经存在！"
    AdministratorOnly, // account 1 changed by another account
    Outranked,         // the account holds a right the acting account lacks
    NoRight,           // the acting account does not hold 用户管理 (any more)
    Failed,            // a statement failed; its message has been shown
};

// Adds an account without rights as `actor`; `account` receives its
// number. The login is stored normalised; EmptyLogin when nothing visible
// is left of it, DuplicateLogin when it looks like an existing one, NoRight
// (logged) when the actor no longer holds 用户管理.
AccountOutcome AddAccount(CADODatabase& db, int actor, const AccountFields& fields, int& account);
// Changes an account's fields (account 1 keeps the login "admin"); the
// password only when one was typed. `actor` is the logged-in account. A
// login left exactly as stored is kept as it is; a new one is stored
// normalised and must not look like another account's. A new login or
// password for an account that outranks the actor is refused (Outranked,
// logged); its name and telephones may still change. AdministratorOnly and
// NoRight are logged too.
AccountOutcome ModifyAccount(CADODatabase& db, int actor, int account, const AccountFields& fields);
// True when `actor` may change the login, password or rights of `account`
// or delete it: the actor holds 用户管理 now (account 1 always does),
// account 1 may touch every account, no other account touches account 1 or
// one holding a right the actor lacks. An account that no longer exists
// outranks nobody; a missing actor may touch nothing.
bool MayManage(CADODatabase& db, int actor, int account);
// True when `actor` holds 用户管理, read from the database now.
bool HoldsUserManagement(CADODatabase& db, int actor);
// Deletes the accounts in one transaction; account 1 is skipped (and the
// attempt logged when another account made it). When one of them outranks the actor nothing is deleted,
// the attempt is logged and `refused` receives those accounts (Outranked);
// NoRight (logged, nothing deleted) when the actor no longer holds
// 用户管理. Failed after the error's message, with nothing deleted.
AccountOutcome DeleteAccounts(CADODatabase& db, int actor, const std::vector<int>& accounts,
                              std::vector<int>* refused = nullptr);
// Writes the refusal of `what` to the operation log under `actor`.
void LogRefusal(CADODatabase& db, int actor, const QString& what);

// One right of the dictionary tbl_dic_qx.
struct RightNode {
    int number = 0; // nqxindex
    QString name;   // strqx
    int parent = 0; // nparqxindex, 0 at the top
};

// The dictionary in number order; empty (after its message) when the
// query fails.
std::vector<RightNode> LoadRights(CADODatabase& db);
// The length of a rights text: at least 92, and enough for every right of
// the dictionary.
int RightsTextLength(const std::vector<RightNode>& rights);
// The new rights text of an account: for each right the granter holds,
// '1' exactly when it is ticked; every other right keeps its character of
// `current`. Missing characters are '0'.
QString ComposeRights(const QString& current, const std::vector<RightNode>& rights, const std::set<int>& ticked,
                      const std::function<bool(int)>& granterHolds);
// Stores the rights text of an account; throws CAdoError on failure.
void SaveRights(CADODatabase& db, int account, const QString& rights);
// Sets the rights of `account` as `actor` ticked them (ComposeRights over
// the stored text, in one transaction): AdministratorOnly for account 1
// (logged unless account 1 asked), NoRight when the actor no longer holds
// 用户管理, Outranked when the account holds a right the actor lacks (each
// logged, nothing stored),
// Failed after the error's message.
AccountOutcome StoreRights(CADODatabase& db, int actor, int account, const std::vector<RightNode>& rights,
                           const std::set<int>& ticked);
// The rights text of an account (empty when none or no such account).
QString RightsOf(CADODatabase& db, int account);
