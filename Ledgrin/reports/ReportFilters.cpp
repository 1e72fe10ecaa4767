/*
 * Builds the drop-down filters of the report pages and reads the operator's choice back from them.
 * The department and system lists get their fixed entry, selected, before the database rows are
 * requested, so a page can use them at once. The type list is created empty and needs
 * FillTypeCombo, called again whenever the venue kind changes.
 */
#include <reports/ReportFilters.h>

#include <Varnik/OpeningRead.h>

#include <platform/DialogControls.h>
#include <platform/OpeningReadControls.h>
#include <platform/PlainText.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

namespace reports {

namespace {

// Label and combo are appended together, so successive calls on one row line the filters up in
// call order.
QComboBox* LabelledCombo(QWidget* page, QHBoxLayout* row, int id, const QString& label)
{
    QComboBox* combo = platform::NumberedDropList(page, id);
    row->addWidget(new QLabel(label, page));
    row->addWidget(combo);
    return combo;
}

} // namespace

QComboBox* DepartmentCombo(QWidget* page, QHBoxLayout* row, CGlobal* global)
{
    QComboBox* combo = LabelledCombo(page, row, 1063, QStringLiteral("部门"));
    combo->addItem(QStringLiteral("所有部门"), 0);
    combo->setCurrentIndex(0);
    const QString sql = QStringLiteral("select * from tbl_js_bmb order by nbmsy");
    platform::FillComboWhenRead(
        combo, varnik::OpeningRows(global, sql, {}, {QStringLiteral("strbmmc")}, QStringLiteral("nbmsy")));
    return combo;
}

QComboBox* SystemCombo(QWidget* page, QHBoxLayout* row, CGlobal* global)
{
    QComboBox* combo = LabelledCombo(page, row, 1008, QStringLiteral("系统"));
    combo->addItem(QStringLiteral("所有系统"), 0);
    combo->setCurrentIndex(0);
    const QString sql = QStringLiteral("select * from tbl_dic_xtlb order by nxtlbIndex");
    platform::FillComboWhenRead(
        combo, varnik::OpeningRows(global, sql, {}, {QStringLiteral("strxtlbname")}, QStringLiteral("nxtlbIndex")));
    return combo;
}

QComboBox* TypeCombo(QWidget* page, QHBoxLayout* row)
{
    return LabelledCombo(page, row, 1009, QStringLiteral("类型"));
}

void FillTypeCombo(QComboBox* types, CGlobal* global, int venueKind)
{
    types->clear();
    types->addItem(QStringLiteral("全部类型"), -1);
    // Any kind other than 1 or 2, 0 included, gets 包间费.
    const QString charge = venueKind == 1   ? QStringLiteral("住宿费")
                           : venueKind == 2 ? QStringLiteral("浴资费")
                                            : QStringLiteral("包间费");
    // Key 0 is a real choice here, which is why 全部类型 carries -1 instead.
    types->addItem(charge, 0);
    types->setCurrentIndex(0);
    const QString sql = venueKind == 0
                            ? QStringLiteral("select * from tbl_base_xflx order by nxfIndex")
                            : QStringLiteral("select * from tbl_base_xflx where nxtlbIndex=? order by nxfIndex");
    // Must match the statement above: kind 0 has no placeholder and binds nothing, kind 2 binds 2
    // to the single ?.
    const QVariantList params = venueKind == 0 ? QVariantList() : QVariantList{venueKind};
    platform::FillComboWhenRead(
        types, varnik::OpeningRows(global, sql, params, {QStringLiteral("strxflxName")}, QStringLiteral("nxfIndex")));
}

QString SelectedDepartment(const QComboBox* departments)
{
    const QString text = platform::CurrentWholeText(departments);
    // Index -1 (nothing selected) and 0 both mean no filter; a later entry with the text 所有部门
    // counts as none too.
    return departments->currentIndex() <= 0 || text == QStringLiteral("所有部门") ? QString() : text;
}

int SelectedData(const QComboBox* combo, int none)
{
    // Data that is not a number converts to 0, not to `none`.
    return combo->currentIndex() < 0 ? none : combo->currentData().toInt();
}

} // namespace reports
