#pragma once
// The drop list "类型" of the re-registration and change dialogs: the six
// timing modes for every venue kind, each item's data its TimingMode code.

class QComboBox;
class QWidget;

namespace billedits {

// A drop list numbered `id` holding "计时" ... "先计时后包断", the first selected.
QComboBox* TimingModeCombo(QWidget* parent, int id);
// The selected item's code; 0 with no selection.
int SelectedTimingMode(const QComboBox* combo);
// Selects the item at the position equal to `code`; no change when there is none.
void SelectTimingMode(QComboBox* combo, int code);

} // namespace billedits
