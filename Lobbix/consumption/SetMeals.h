#pragma once
// Set meals of a venue kind (tbl_tc_tcb) and their items (tbl_tc_tcxmb),
// without widgets. A set meal goes together with its item lines.

#include <QString>

#include <vector>

class CADODatabase;

struct SetMeal {
    int id = 0;          // ntcbsy
    QString name;        // strtcmc
    double price = 0.0;  // ftcjg
};

struct SetMealLine {
    int id = 0;          // ntcxmsy
    int itemId = 0;      // nxfxmIndex
    QString name;        // strxfxmname
};

enum class SetMealOutcome {
    Saved,
    Missing,        // the set meal was deleted meanwhile
    InvalidPrice,   // a negative or unreadable price
    Failed,
};

namespace setmeal {

// The venue kind's set meals by identity.
std::vector<SetMeal> List(CADODatabase& db, int venueKind);
// The set meal `id`; false when it is gone.
bool Read(CADODatabase& db, int id, SetMeal& out);
// Adds (id below 1) or changes a set meal; a new one is never discounted
// and belongs to the venue kind. `savedId` receives its identity.
SetMealOutcome Save(CADODatabase& db, int id, const QString& name, double price, int venueKind, int* savedId = nullptr);
// Deletes the set meal and its item lines together.
void Delete(CADODatabase& db, int id);
// The set meal's lines by identity.
std::vector<SetMealLine> Lines(CADODatabase& db, int setMealId);
// Adds the item to the set meal (its name as it is now; empty when the
// item is gone); the new line's identity.
int AddLine(CADODatabase& db, int setMealId, int itemId);

} // namespace setmeal
