#pragma once
// Bulk SMS to members: the checked mobile numbers go out in batches of at
// most 800, each batch over a gateway session of its own (CDuanXinBase:
// login, one multi-number send, disconnect). Nothing is reported to the
// operator; the outcomes are returned for the callers that want them.

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class CADODatabase;

namespace customers {

inline constexpr int kSmsBatchSize = 800;

// The non-empty numbers joined by commas, at most `batchSize` to a batch,
// in the order given. Numbers are neither checked nor made unique.
std::vector<QString> SmsBatches(const QStringList& numbers, int batchSize = kSmsBatchSize);

// One batch in one gateway session, with the settings of `memberDb` (null:
// g_memberGlobal). True when the gateway accepted the send.
bool SendSmsBatch(const QString& numbers, const QString& text, CADODatabase* memberDb = nullptr);

// Every batch of `numbers`; the number of batches the gateway accepted.
int SendBulkSms(const QStringList& numbers, const QString& text, CADODatabase* memberDb = nullptr);

// The same for numbers handed one by one to the function `numbers` is
// given, so a long list is never held at once.
using NumberSource = std::function<void(const std::function<void(const QString&)>& take)>;
int SendBulkSms(const NumberSource& numbers, const QString& text, CADODatabase* memberDb = nullptr);

} // namespace customers
