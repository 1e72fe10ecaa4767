#pragma once
// The operator accounts of tbl_system_zhm and their rights, without
// widgets: the user page and the rights dialog only move values and map
// the outcomes to their messages.
//
// Rules kept here: a password is only ever set (hashed) and never read
// back; logins stay unique, compared as the login compares them (case and
// trailing blanks ignored); only account 1 changes account 1; an account
// never grants or takes away a right it does not hold itself; a rights
// text covers every right of the dictionary.

#include <QString>

#include <functional>
#include <set>
#include <vector>

class CADODatabase;

// The administrator, who holds every right.
constexpr int kAdministratorAccount = 1;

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
    Failed,            // a statement failed; its message has been shown
};

// Adds an account without rights; `account` receives its number.
AccountOutcome AddAccount(CADODatabase& db, const AccountFields& fields, int& account);
// Changes an account's fields (account 1 keeps the login "admin"); the
// password only when one was typed. `actor` is the logged-in account.
AccountOutcome ModifyAccount(CADODatabase& db, int actor, int account, const AccountFields& fields);
// Deletes an account; account 1 is never deleted (false, nothing done).
// Throws CAdoError when the statement fails.
bool DeleteAccount(CADODatabase& db, int account);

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
// The rights text of an account (empty when none or no such account).
QString RightsOf(CADODatabase& db, int account);
