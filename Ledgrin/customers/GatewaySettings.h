#pragma once
// The SMS gateway settings: the one row of tbl_MemberGrade_dxzhsz in the
// member database (server, port, account, password), read by every SMS
// batch and written only by the page 网关设置. The password is kept as the
// gateway needs it to log in; it is never shown or logged.

#include <QString>

#include <optional>

class CADODatabase;

namespace customers {

struct GatewaySettings {
    QString server;
    int port = 0;
    QString account;
    QString password;
};

// The first settings row; none when the table is empty or cannot be read
// (a failed read has been reported).
std::optional<GatewaySettings> ReadGatewaySettings(CADODatabase& db);

enum class SaveGatewayOutcome { Saved, Failed };
// Writes the settings into the settings row, or makes the row when the
// table has none, in one transaction with bound values. Failed when the
// database refused; nothing is changed then.
SaveGatewayOutcome SaveGatewaySettings(CADODatabase& db, const GatewaySettings& settings);

} // namespace customers
