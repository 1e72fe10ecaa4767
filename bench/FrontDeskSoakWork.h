#pragma once
// The front desk's soak without its program: the workstations that post the
// front-desk workload at random, and the checks that the two databases kept
// their rules whatever the workstations did. FrontDeskSoak runs them on an
// installation of its own; a test runs them on a small soaked copy.

#include <QString>
#include <QStringList>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class CADODatabase;

namespace soak {

// What the workstations did, per kind of event.
struct Tally {
    std::mutex mutex;
    std::map<QString, long> done;     // the event posted
    std::map<QString, long> refused;  // a business refusal (settled meanwhile, lines changed, no balance...)
    std::map<QString, long> failed;   // a database error or an outcome no refusal explains
    std::map<QString, QString> firstFailure;
    std::map<QString, std::vector<double>> milliseconds; // each event's time, whatever its outcome
    std::map<QString, int> serials;   // receipt serials handed out, with how often

    void AddSerial(const QString& serial);
    // `kind`: 0 done, 1 refused, 2 failed (with its `message`).
    void Add(const QString& event, int kind, const QString& message, double took);
};

// One workstation: its own two connections, posting the workload at random
// (number and room check-ins, consumption, transfers, deposits, merges,
// recharges, number checkouts in cash, by stored value and on account, room
// checkouts, some keeping the deposit owed back) and counting each event in
// the tally. Workstation 0 runs the night audit too.
class Workstation {
public:
    Workstation(int id, unsigned seed, Tally& tally);
    ~Workstation();
    Workstation(const Workstation&) = delete;
    Workstation& operator=(const Workstation&) = delete;

    bool Connect(const QString& mainConnection, const QString& memberConnection);
    // Posts until `end`, the audit every `auditSeconds`.
    void Run(std::chrono::steady_clock::time_point end, int auditSeconds);
    // Posts `steps` events, without the audit.
    void RunSteps(int steps);

private:
    class Desk;
    std::unique_ptr<Desk> m_desk;
};

// A member's stored value and points.
struct MemberStanding {
    double balance = 0.0;
    double points = 0.0;
};
// Every member's stored value and points as they stand, by number. Throws
// CAdoError when they cannot be read.
std::map<QString, MemberStanding> MemberStandings(CADODatabase& member);

// A rule of the databases: the rows that break it (0: it holds) and a few
// of them, to look into.
struct CheckResult {
    QString name;
    long broken = 0;
    QStringList examples{};
};

// Every rule the two databases of a soak keep, whatever its workstations
// did, with `atStart` the members' standing before it: bills, lines and
// numbers agree (a free bill's lines gone free with it); nothing is below
// zero; every completed member journal has its committed decision in the
// main database and every decision one journal, no key decided twice; each
// member's stored value and points are where they started moved by its
// completed journals (points less what others' journals took back), its
// stored value (recharges aside) as the takings rows naming it took and
// gave back; the bills hold what the takings of bills took (a card payment,
// 会员卡消费, is none) and keep of each member's deposit points what its
// completed number deposits gave. Throws CAdoError when a database cannot
// be read.
std::vector<CheckResult> CheckDatabases(CADODatabase& main, CADODatabase& member,
                                        const std::map<QString, MemberStanding>& atStart);

} // namespace soak
