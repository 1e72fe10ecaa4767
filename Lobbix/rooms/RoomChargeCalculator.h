#pragma once
// The room charge still due for one room of a guest-room bill at checkout:
// a 24-hour room, an hourly room, or a room charged per night at its room
// type's price, with overtime by extra half or whole days or by the hour,
// early arrivals, and the night audit's room-rent lines already on the bill
// subtracted so that no day is charged twice. No widgets and no writes: the
// checkout turns the lines into its list rows and posts them at settlement.

#include <QDateTime>
#include <QString>
#include <QTime>

#include <functional>
#include <vector>

class CLobbixApp;

// RateMode of a guest-room usage row (nfs): the two special modes; any
// other value is the room type whose price applies per night.
namespace roomrate {
inline constexpr int kTwentyFourHour = -2;
inline constexpr int kHourly = -1;
} // namespace roomrate

// The settings the charge depends on, with the suite's defaults.
struct RoomChargeSettings {
    QTime shiftStart{9, 0, 0};     // JIAOBAN: an arrival before it is early
    QTime checkoutTime{12, 0, 0};  // jiezhang: daily check-out of rooms by type
    int freeMinutes = 5;           // CSSJ
    int overtimeHourly = 60;       // Cssj1: above it, overtime hours at overtimePrice
    int overtimeHalfDay = 180;     // Cssj2: above it, half a day
    int overtimeWholeDay = 300;    // Cssj3: above it, a whole day
    double overtimePrice = 40.0;   // Csjg: one overtime hour
    int earlyExtension = 240;      // NextMin: minutes the check-out moves for an early arrival
    int noEarlyExtension = 0;      // NoXwjz: 1 turns the extension off
    int askOvertime = 0;           // cstxgn: 1 asks whether overtime is added
    int hourlyRoomHours = 1;       // SyZdfsc: length of an hourly room

    // The application's settings. `valid` is false (and the times are left
    // at their defaults) when JIAOBAN or jiezhang is no time of day; the
    // charge of a room by type cannot be computed then.
    static RoomChargeSettings FromApp(const CLobbixApp& app, bool* valid = nullptr);
};

// The overtime question of one loading of a bill: asked at most once, its
// answer holding for every later room of the bill.
class OvertimeQuestion {
public:
    // `ask` shows the question and returns true for Yes; it is called only
    // when the setting asks (cstxgn 1).
    OvertimeQuestion(bool settingAsks, std::function<bool()> ask);

    // Whether overtime is added: without the setting always, else the
    // answer of the first consultation.
    bool Consult();
    bool Asked() const { return m_asked; }

private:
    bool m_settingAsks;
    std::function<bool()> m_ask;
    bool m_asked = false;
    bool m_add = false;
};

// A usage row as its room charge reads it.
struct RoomStay {
    QDateTime start;      // dtkssj
    QDateTime end;        // now, or dtjssj when the guest already left the room
    int rateMode = 0;     // nfs
    double price = 0.0;   // fjg: one night, one 24-hour day or one hourly period
};

// One room-charge row ("房费"): unit price x quantity.
struct RoomChargeLine {
    double price = 0.0;
    double quantity = 0.0;
    bool operator==(const RoomChargeLine&) const = default;
};

class RoomChargeCalculator {
public:
    // Answers whether the room-rent line of the day starting at `day` (the
    // arrival plus whole days) is on the bill already.
    using PostedDay = std::function<bool(const QDateTime& day)>;

    explicit RoomChargeCalculator(const RoomChargeSettings& settings);

    // The rows still due for a stay, in list order: the overtime-hour row
    // first, then the room-price row (hourly rooms: the room-price row
    // first). Empty for a stay of at most the free minutes.
    std::vector<RoomChargeLine> Charge(const RoomStay& stay, OvertimeQuestion& question,
                                       const PostedDay& posted) const;

    // Whole minutes from `from` to `to`, seconds dropped, negative when `to`
    // is earlier.
    static qint64 Minutes(const QDateTime& from, const QDateTime& to);

private:
    std::vector<RoomChargeLine> ChargeTwentyFourHour(const RoomStay& stay, qint64 minutes,
                                                     OvertimeQuestion& question, const PostedDay& posted) const;
    std::vector<RoomChargeLine> ChargeHourly(const RoomStay& stay, qint64 minutes, OvertimeQuestion& question) const;
    std::vector<RoomChargeLine> ChargeByNight(const RoomStay& stay, OvertimeQuestion& question,
                                              const PostedDay& posted) const;
    // The room-price row for `quantity` less the days already posted among
    // the first `daysToCheck` days of the stay; none when all are posted.
    void AddUnpostedDays(const RoomStay& stay, double quantity, int daysToCheck, const PostedDay& posted,
                         std::vector<RoomChargeLine>& lines) const;

    RoomChargeSettings m_settings;
};
