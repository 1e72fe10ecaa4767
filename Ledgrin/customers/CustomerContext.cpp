/*
 * Reaches the member database through memberGlobal, so callers need not test that pointer
 * themselves.
 */
#include <customers/CustomerContext.h>

#include <Varnik/Global.h>

namespace customers {

CADODatabase* CustomerContext::MemberDb() const
{
    return memberGlobal ? memberGlobal->GetConnection() : nullptr;
}

} // namespace customers
