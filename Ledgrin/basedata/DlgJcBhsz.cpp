/*
 * Maintains the rows of tbl_base_bhsz for the type chosen in a combo. FormFields drives how the
 * form is built, cleared, shown and read, and ListColumns does the same for the list, so a new
 * column starts in those tables. A row travels as a NumberForm: OnModify loads one for ShowForm,
 * ReadForm collects one for OnSave, and m_nId decides between insert and update. The list has two
 * separate selections: the current row is what OnModify and the batch template use, the ticked
 * rows are what OnDelete and OnBatchCopy act on. Writes to several rows run in one transaction.
 */
#include "DlgJcBhsz.h"

#include "BaseDataPage.h"
#include "DlgBaseBhpltj.h"
#include "NumberRules.h"

#include <pages/LedgrinApp.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/AmountParser.h>
#include <platform/DialogControls.h>
#include <platform/EditInput.h>
#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>
#include <platform/OpeningReadControls.h>
#include <platform/PlainText.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <limits>
#include <type_traits>
#include <variant>

using basedata::FloatText;
using basedata::SelectedData;

namespace {

const QString kPrompt = QStringLiteral("提示");

// Decides which control a field gets and how it is read back. Price, Hours and Rate are all
// decimal edits and differ in the rules AmountFieldOf picks; a Check is held as 0 or 1.
enum class Kind { Text, Price, Hours, Rate, Integer, Check, Department };

// One value of the edit form, in the order of the form.
struct FormField {
    // The control's number, also its key in m_edits or m_checks, so it must be unique in the form.
    int id;
    const char* label;
    // ShowForm and ReadForm compare this with NumberTariffColumn::numberColumn, case included, so
    // the spelling must agree exactly.
    const char* column;
    Kind kind;
    int gbkBytes = 0;   // texts
    // The upper limit handed to ReadIntegerEdit; the lower one is always 0.
    int maximum = 0;    // integers
};

// The entries are filled by position, so an integer field has to write a 0 for the unused byte
// limit before its maximum: {..., Kind::Integer, 0, 3} accepts 0 to 3. Their order is also the
// order of the grid cells.
const std::vector<FormField>& FormFields()
{
    static const std::vector<FormField> fields{
        {1001, "编    号", "strbhname", Kind::Text, 50},
        {1034, "别名", "strBm", Kind::Text, 50},
        {1035, "项目名称", "strXmmc", Kind::Text, 50},
        {1020, "楼 层", "strlc", Kind::Text, 10},
        {1093, "部门", "strbmmc", Kind::Department, 100},
        {1021, "额定人数", "stredrs", Kind::Text, 10},
        {1026, "时段数", "nsds", Kind::Integer, 0, 3},
        {1027, "全天包断", "fytjg", Kind::Price},
        {1029, "最低消费", "fzdxf", Kind::Price},
        {1022, "描    述", "strms", Kind::Text, 1000},
        {1028, "折 扣 率", "fbjzkl", Kind::Rate},
        {1092, "无包间费", "nbjsbjf", Kind::Check},
        {1082, "永不打折", "nbjybdz", Kind::Check},
        {1090, "计算到分钟", "nfzjs", Kind::Check},
        {1091, "最短时长", "nzdsj", Kind::Integer, 0, std::numeric_limits<int>::max()},
        {1002, "第一时段 计时价格", "fxsjg", Kind::Price},
        {1003, "第一时段 包断价格", "fysk", Kind::Price},
        {1004, "第一时段 开始时间", "strdysdks", Kind::Text, 50},
        {1005, "第一时段 包断时长", "fdysdbdsc", Kind::Hours},
        {1083, "第一时段 包断后价格", "fdysdbdhjs", Kind::Price},
        {1006, "第二时段 计时价格", "fwyjg", Kind::Price},
        {1007, "第二时段 包断价格", "fbtjg", Kind::Price},
        {1009, "第二时段 开始时间", "strdesdks", Kind::Text, 50},
        {1010, "第二时段 包断时长", "fdesdbdsc", Kind::Hours},
        {1084, "第二时段 包断后价格", "fdesdbdhjs", Kind::Price},
        {1016, "第三时段 计时价格", "fdssdjs", Kind::Price},
        {1018, "第三时段 包断价格", "fdssdbd", Kind::Price},
        {1019, "第三时段 开始时间", "strdssdks", Kind::Text, 50},
        {1025, "第三时段 包断时长", "fdssdbdsc", Kind::Hours},
        {1085, "第三时段 包断后价格", "fdssdbdhjs", Kind::Price},
        {1086, "加收服务费", "njsfwf", Kind::Check},
        {1087, "服务费 价格", "fjsfwfjs", Kind::Price},
        {1088, "服务费 开始时间", "strfwfsd", Kind::Text, 50},
        {1089, "服务费 结束时间", "ffwfjssd", Kind::Text, 50},
    };
    return fields;
}

// Prices are money the guest pays; flat lengths are hours.
money::AmountField AmountFieldOf(Kind kind)
{
    // ReadForm sends only Price, Hours and Rate here, so the default stands for Price.
    switch (kind) {
    case Kind::Hours:
        return money::kQuantityField;
    case Kind::Rate:
        return money::kRateField;
    default:
        return money::kPaymentField;
    }
}

// A caption of two words ("第一时段 计时价格") shows a word a line, so a
// period's five fields keep one row of the form on a small screen; a word
// spaced out ("楼 层", "编    号") stays on one line.
QString TwoLineCaption(const QString& caption)
{
    // Splitting at each single space tells the cases apart: "第一时段 计时价格" gives two words of four
    // characters and is broken, "楼 层" gives two of one character and is not, and the four spaces
    // in "编    号" give five parts, three of them empty.
    const QStringList words = caption.split(QLatin1Char(' '));
    if (words.size() != 2 || words[0].size() < 2 || words[1].size() < 2)
        return caption;
    return words[0] + QLatin1Char('\n') + words[1];
}

struct ListColumnOf {
    const char* title;
    int width;
    const char* column;
};

// The order is that of the columns on screen. The first one also carries the row's check box,
// which the list code sets and reads at column 0.
const std::vector<ListColumnOf>& ListColumns()
{
    static const std::vector<ListColumnOf> columns{
        {"编号", 100, "strbhname"},
        {"别名", 120, "strBm"},
        {"楼层", 120, "strlc"},
        {"人数", 150, "stredrs"},
        {"时段数", 80, "nsds"},
        {"全天包断", 100, "fytjg"},
        {"第一时段计时", 120, "fxsjg"},
        {"第一时段包断", 120, "fysk"},
        {"第一时段开始时间", 120, "strdysdks"},
        {"第一时段包断时长", 120, "fdysdbdsc"},
        {"第一时段包断后价格", 120, "fdysdbdhjs"},
        {"第二时段计时", 120, "fwyjg"},
        {"第二时段包断", 120, "fbtjg"},
        {"第二时段开始时间", 120, "strdesdks"},
        {"第二时段包断时长", 120, "fdesdbdsc"},
        {"第二时段包断后价格", 120, "fdesdbdhjs"},
        {"第三时段计时", 120, "fdssdjs"},
        {"第三时段包断", 120, "fdssdbd"},
        {"第三时段开始时间", 120, "strdssdks"},
        {"第三时段包断时长", 120, "fdssdbdsc"},
        {"第三时段包断后价格", 120, "fdssdbdhjs"},
        {"折扣率", 80, "fbjzkl"},
        {"永不打折", 80, "nbjybdz"},
        {"加收服务费", 80, "njsfwf"},
        {"服务费加格", 80, "fjsfwfjs"},
        {"服务费开始时间", 80, "strfwfsd"},
        {"服务费结束时间", 80, "ffwfjssd"},
        {"结算部门", 80, "strbmmc"},
        {"最低消费", 80, "fzdxf"},
    };
    return columns;
}

// Picks the format from the column name. The two flags become words, nsds is a whole number, and
// other names starting with f are amounts with two decimals, so 38 shows as 38.00. ffwfjssd starts
// with f as well but holds a time as text, hence its exception; a new text column with that first
// letter would need one too.
QString CellText(CADORecordset& rs, const QString& column)
{
    if (column == QLatin1String("nbjybdz"))
        return rs.FieldInt(column) != 0 ? QStringLiteral("永不打折") : QStringLiteral("正常折扣");
    if (column == QLatin1String("njsfwf"))
        return rs.FieldInt(column) != 0 ? QStringLiteral("是") : QStringLiteral("否");
    if (column == QLatin1String("nsds"))
        return QString::number(rs.FieldInt(column));
    if (column.startsWith(QLatin1Char('f')) && column != QLatin1String("ffwfjssd"))
        return QString::asprintf("%.02f", rs.FieldFloat(column));
    return rs.FieldString(column);
}

// Returns null for a column that is not part of the tariff, such as the name or the floor;
// ShowForm serves those from its own map of texts.
const NumberTariffColumn* TariffColumn(const QString& column)
{
    for (const NumberTariffColumn& c : tariff::Columns())
        if (column == QLatin1String(c.numberColumn))
            return &c;
    return nullptr;
}

// The form's value of `column`, as a variant of the member's type.
QVariant TariffValue(const NumberTariff& values, const NumberTariffColumn& c)
{
    // c.field is a variant of member pointers, one alternative per member type. The visit picks
    // the right one, so callers need not know whether a column is text or a number.
    return std::visit([&](auto member) { return QVariant::fromValue(values.*member); }, c.field);
}

// The counterpart of TariffValue, used by ReadForm to move the collected values into the struct.
void SetTariffValue(NumberTariff& values, const NumberTariffColumn& c, const QVariant& value)
{
    std::visit(
        [&](auto member) {
            auto& field = values.*member;
            using Field = std::decay_t<decltype(field)>;
            // QVariant converts to the member's own type here. An empty variant gives that type's
            // default value, not an error.
            field = value.value<Field>();
        },
        c.field);
}

// The descriptive fields a template passes on besides its tariff; OnSave and both batch handlers
// share it. The name, strBm and strXmmc are left out because they belong to the single number. It
// only sets fields, so the caller still has to call Update.
void WriteTemplateFields(CADORecordset& rs, const QString& floor, const QString& persons, const QString& description)
{
    rs.SetField(QStringLiteral("strlc"), floor);
    rs.SetField(QStringLiteral("stredrs"), persons);
    rs.SetField(QStringLiteral("strms"), description);
}

} // namespace

// The base class receives the query for the types of a system, the columns for their text and key,
// and the numbers of the buttons other than 保存 and 取消. The body creates the controls first,
// because ClearEdit, EnableEdit and ReadLists at the end work on them.
CDlgJcBhsz::CDlgJcBhsz(QWidget* parent)
    : CTypedFormPage({QStringLiteral("select * from tbl_base_leixing where nxtlbIndex=? order by nlxbh"),
                      QStringLiteral("strlxname"), QStringLiteral("nlxbh")},
                     {1015, 1030, 1031, 1032, 1033, 1012, 1013, 1014}, parent)
{
    setObjectName(QStringLiteral("135"));
    setWindowTitle(QStringLiteral("编号设置"));
    m_comboSystem = platform::NumberedDropList(this, 1008);
    m_comboType = platform::NumberedDropList(this, 1011);
    const platform::ButtonRow top = platform::MakeButtonRow(
        this, {{1015, QStringLiteral("查询")}, {1030, QStringLiteral("全选")}, {1031, QStringLiteral("全不选")},
               {1032, QStringLiteral("批量添加")}, {1033, QStringLiteral("批量复制信息")}, {1014, QStringLiteral("删除")}});
    const platform::ButtonRow edit = platform::MakeButtonRow(
        this, {{1012, QStringLiteral("添加")}, {1013, QStringLiteral("修改")}, {1024, QStringLiteral("保存")},
               {1017, QStringLiteral("取消")}});
    // `activated` fires when the user picks an entry, not when code changes the index, so filling
    // the combos does not run these handlers.
    connect(m_comboSystem, &QComboBox::activated, this, &CDlgJcBhsz::OnSystemChange);
    connect(m_comboType, &QComboBox::activated, this, &CDlgJcBhsz::OnTypeChange);
    connect(top.Button(1015), &QPushButton::clicked, this, &CDlgJcBhsz::OnQuery);
    connect(top.Button(1030), &QPushButton::clicked, this, &CDlgJcBhsz::OnCheckAll);
    connect(top.Button(1031), &QPushButton::clicked, this, &CDlgJcBhsz::OnUncheckAll);
    connect(top.Button(1032), &QPushButton::clicked, this, &CDlgJcBhsz::OnBatchAdd);
    connect(top.Button(1033), &QPushButton::clicked, this, &CDlgJcBhsz::OnBatchCopy);
    connect(top.Button(1014), &QPushButton::clicked, this, &CDlgJcBhsz::OnDelete);
    connect(edit.Button(1012), &QPushButton::clicked, this, &CDlgJcBhsz::OnAdd);
    connect(edit.Button(1013), &QPushButton::clicked, this, &CDlgJcBhsz::OnModify);
    connect(edit.Button(1024), &QPushButton::clicked, this, &CDlgJcBhsz::OnSave);
    connect(edit.Button(1017), &QPushButton::clicked, this, &CDlgJcBhsz::OnCancelEdit);

    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("系统"), this));
    filters->addWidget(m_comboSystem);
    filters->addWidget(new QLabel(QStringLiteral("类型"), this));
    filters->addWidget(m_comboType);
    filters->addLayout(top.layout, 1);

    auto* form = new QGridLayout;
    int cell = 0;
    for (const FormField& field : FormFields()) {
        QWidget* control = nullptr;
        const QString label = QString::fromUtf8(field.label);
        if (field.kind == Kind::Check) {
            QCheckBox* box = platform::NumberedCheck(this, field.id, label);
            m_checks[field.id] = box;
            control = box;
        } else if (field.kind == Kind::Department) {
            m_comboDepartment = new QComboBox(this);
            m_comboDepartment->setObjectName(QString::number(field.id));
            // Editable, so a department that is not in the list can be typed; NoInsert keeps such
            // a text from being added as an entry.
            m_comboDepartment->setEditable(true);
            m_comboDepartment->setInsertPolicy(QComboBox::NoInsert);
            platform::LimitGbkBytes(m_comboDepartment->lineEdit(), field.gbkBytes);
            control = m_comboDepartment;
        } else {
            QLineEdit* box = platform::NumberedEdit(this, field.id);
            if (field.kind == Kind::Text)
                platform::LimitGbkBytes(box, field.gbkBytes);
            m_edits[field.id] = box;
            control = box;
        }
        // A check box shows its own caption, so its label column stays empty, but it still takes a
        // whole cell and the fields after it keep their places.
        if (field.kind != Kind::Check)
            form->addWidget(new QLabel(TwoLineCaption(label), this), cell / 5, (cell % 5) * 2);
        // Five cells to a row, each a label column and a control column. The first period's five
        // fields are cells 15 to 19 and so fill row 3, the second and third fill rows 4 and 5.
        // Adding or removing a field ahead of them in FormFields would split each period over two
        // rows.
        form->addWidget(control, cell / 5, (cell % 5) * 2 + 1);
        ++cell;
    }

    m_list = platform::NumberedList(this, 1023, {});
    QStringList titles;
    for (const ListColumnOf& column : ListColumns())
        titles << QString::fromUtf8(column.title);
    m_list->setHeaderLabels(titles);
    for (int i = 0; i < int(ListColumns().size()); ++i)
        m_list->setColumnWidth(i, ListColumns()[i].width);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addLayout(edit.layout);
    layout->addLayout(form);
    layout->addWidget(m_list, 1);

    // ClearEdit leaves the department alone, so its empty start has to be set here.
    m_comboDepartment->setCurrentIndex(-1);
    m_comboDepartment->setEditText(QString());
    ClearEdit();
    EnableEdit(false);
    ReadLists();
}

// Takes the selected type here, on the window's thread, and copies it into the closure, which runs
// in the background and must not touch the combo. With no type selected, -1 is bound as the type.
void CDlgJcBhsz::RefreshList()
{
    auto read = std::make_shared<varnik::OpeningResult>(
        &g_mainGlobal, [type = SelectedData(m_comboType)](CADODatabase& db, varnik::ResultRows& rows) {
            CADORecordset rs(&db);
            varnik::OpenOrFail(rs, QStringLiteral("select * from tbl_base_bhsz where nlxbh=? order by nbhIndex"),
                               {type});
            for (; !rs.IsEOF(); rs.MoveNext()) {
                platform::TextRow row;
                for (const ListColumnOf& column : ListColumns())
                    row.cells << CellText(rs, QLatin1String(column.column));
                // OnDelete and the batch handlers read this key back from the item's Qt::UserRole
                // data.
                row.key = rs.FieldInt(QStringLiteral("nbhIndex"));
                rows.Add(std::move(row));
            }
        });
    // Qt draws a check box only for an item whose check state has been set, so each new item gets
    // one. A list that is read again therefore starts with nothing ticked.
    platform::FillListWhenRead(m_list, std::move(read), [](QTreeWidgetItem* item, const platform::TextRow&) {
        item->setCheckState(0, Qt::Unchecked);
    });
}

// Resets the form for the next entry and drops the key of the edited row, so that the next OnSave
// inserts.
void CDlgJcBhsz::ClearEdit()
{
    // 部门, 最低消费, 别名 and 项目名称 stay for the next number.
    for (const FormField& field : FormFields()) {
        const QString column = QLatin1String(field.column);
        if (column == QLatin1String("strbmmc") || column == QLatin1String("fzdxf") || column == QLatin1String("strBm")
            || column == QLatin1String("strXmmc"))
            continue;
        // The last branch covers prices, hours and integers. The department must not get this far:
        // it has no entry in m_edits, and operator[] would create a null pointer for it.
        if (field.kind == Kind::Check)
            m_checks[field.id]->setChecked(false);
        else if (field.kind == Kind::Text)
            m_edits[field.id]->clear();
        else if (field.kind == Kind::Rate)
            m_edits[field.id]->setText(QStringLiteral("1"));
        else
            m_edits[field.id]->setText(QStringLiteral("0"));
    }
    // The minimum charge is carried over by the loop above, so it gets its 0 only while still
    // empty, as on the first call from the constructor.
    if (m_edits[1029]->text().isEmpty())
        m_edits[1029]->setText(QStringLiteral("0"));
    m_nId = 0;
}

// Puts a record into the controls. Six plain texts come from the map below, and the remaining
// fields are looked up in the tariff by column name.
void CDlgJcBhsz::ShowForm(const NumberForm& form)
{
    const std::map<QString, QString> texts{{QStringLiteral("strbhname"), form.strbhname},
                                           {QStringLiteral("strBm"), form.strBm},
                                           {QStringLiteral("strXmmc"), form.strXmmc},
                                           {QStringLiteral("strlc"), form.strlc},
                                           {QStringLiteral("stredrs"), form.stredrs},
                                           {QStringLiteral("strms"), form.strms}};
    for (const FormField& field : FormFields()) {
        const QString column = QLatin1String(field.column);
        const auto text = texts.find(column);
        const NumberTariffColumn* c = TariffColumn(column);
        // c is null for the columns the map serves, and it is dereferenced only for the others. A
        // field added to FormFields therefore needs an entry either in that map or in
        // tariff::Columns().
        const QVariant value = text != texts.end() ? QVariant(text->second) : TariffValue(form.tariff, *c);
        switch (field.kind) {
        case Kind::Check:
            m_checks[field.id]->setChecked(value.toInt() != 0);
            break;
        case Kind::Department:
            platform::SetComboEditText(m_comboDepartment, value.toString());
            break;
        case Kind::Text:
        case Kind::Integer:
            m_edits[field.id]->setText(value.toString());
            break;
        default:
            // Prices, hours and the rate get here; FloatText drops trailing zeros, so 38.00 is
            // offered for editing as 38.
            m_edits[field.id]->setText(FloatText(value.toDouble()));
            break;
        }
    }
}

// Collects the controls into a map keyed by column and fills `form` only after the loop, so a
// refused number leaves it untouched. The fields are read in form order and the first refusal ends
// the reading, so the user sees one message at a time.
bool CDlgJcBhsz::ReadForm(NumberForm& form)
{
    std::map<QString, QVariant> values;
    for (const FormField& field : FormFields()) {
        const QString column = QLatin1String(field.column);
        switch (field.kind) {
        case Kind::Check:
            values[column] = m_checks[field.id]->isChecked() ? 1 : 0;
            break;
        case Kind::Department:
            values[column] = platform::CurrentWholeText(m_comboDepartment);
            break;
        case Kind::Text:
            values[column] = m_edits[field.id]->text();
            break;
        case Kind::Integer: {
            int value = 0;
            if (!basedata::ReadIntegerEdit(m_edits[field.id], 0, field.maximum, value))
                return false;
            values[column] = value;
            break;
        }
        default: {
            double value = 0.0;
            if (!platform::ReadAmountEdit(m_edits[field.id], AmountFieldOf(field.kind), value))
                return false;
            values[column] = value;
            break;
        }
        }
    }
    form.strbhname = values[QStringLiteral("strbhname")].toString();
    form.strBm = values[QStringLiteral("strBm")].toString();
    form.strXmmc = values[QStringLiteral("strXmmc")].toString();
    form.strlc = values[QStringLiteral("strlc")].toString();
    form.stredrs = values[QStringLiteral("stredrs")].toString();
    form.strms = values[QStringLiteral("strms")].toString();
    // Each tariff column needs a field in FormFields: for a missing one operator[] gives an empty
    // variant, and the member would be saved with its default value.
    for (const NumberTariffColumn& c : tariff::Columns())
        SetTariffValue(form.tariff, c, values[QLatin1String(c.numberColumn)]);
    return true;
}

// TakeSelectedRow has to leave the chosen key in m_nId, since the query below binds it and OnSave
// later updates the row it names. The record is read again from the table because the list lacks
// some of the form's fields, such as strXmmc and strms, and may be older.
void CDlgJcBhsz::OnModify()
{
    if (!TakeSelectedRow())
        return;
    CADORecordset rs(g_mainGlobal.GetConnection());
    if (rs.Open(QStringLiteral("select * from tbl_base_bhsz where nbhIndex =?"), {m_nId}) && !rs.IsEOF()) {
        NumberForm form;
        form.strbhname = rs.FieldString(QStringLiteral("strbhname"));
        form.strBm = rs.FieldString(QStringLiteral("strBm"));
        form.strXmmc = rs.FieldString(QStringLiteral("strXmmc"));
        form.strlc = rs.FieldString(QStringLiteral("strlc"));
        form.stredrs = rs.FieldString(QStringLiteral("stredrs"));
        form.strms = rs.FieldString(QStringLiteral("strms"));
        form.tariff = tariff::ReadFromNumber(rs);
        ShowForm(form);
    }
    EnableEdit(true);
}

// Works on the ticked rows, not on the current one, and deletes all of them or none: a single
// number in use keeps the others too. With nothing ticked it returns without asking.
void CDlgJcBhsz::OnDelete()
{
    QList<QTreeWidgetItem*> checked;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        if (m_list->topLevelItem(i)->checkState(0) == Qt::Checked)
            checked << m_list->topLevelItem(i);
    }
    if (checked.isEmpty())
        return;
    if (MessageBox(this, QStringLiteral("是否真的删除所选编号?"), kPrompt, MB_YESNO) != IDYES)
        return;
    CADODatabase& db = *g_mainGlobal.GetConnection();
    QStringList busy;
    try {
        db.RunInTransaction([&] {
            // The list is filled inside the transaction body, so it is emptied first in case the
            // body runs more than once.
            busy.clear();
            // The loop checks all ticked rows before the first delete and does not stop at the
            // first hit, so the message can name each number in use.
            for (QTreeWidgetItem* item : checked)
                busy << basedata::NumbersInUse(db, QStringLiteral("nbhIndex=?"), {item->data(0, Qt::UserRole)});
            if (!busy.isEmpty())
                return;
            CADORecordset rs(&db);
            for (QTreeWidgetItem* item : checked)
                rs.Execute(QStringLiteral("delete from tbl_base_bhsz where nbhIndex =?"), {item->data(0, Qt::UserRole)});
        });
    } catch (const CAdoError& error) {
        MessageBox(this, error.Description(), QStringLiteral("错误"), MB_OK);
        return;
    }
    if (!busy.isEmpty()) {
        MessageBox(this, QStringLiteral("编号%1正在使用，不能删除").arg(busy.join(QStringLiteral("、"))), kPrompt, MB_OK);
        return;
    }
    // Done only after the transaction has succeeded. Deleting an item also removes it from the
    // tree, and the pointers in `checked` must not be used from here on.
    qDeleteAll(checked);
    QString failure;
    if (!g_mainGlobal.WriteSystemLog(QStringLiteral("删除编号设置"), &failure))
        MessageBox(this, CGlobal::LogNotWrittenText(QStringLiteral("编号设置已删除"), failure), kPrompt, MB_OK);
}

// Checks the numbers, the name, the times and the type before it opens the table. Each refusal
// returns with the form and m_nId as they were, so the user can correct the entry and save again.
void CDlgJcBhsz::OnSave()
{
    NumberForm form;
    if (!ReadForm(form))
        return;
    if (form.strbhname.isEmpty()) {
        MessageBox(this, QStringLiteral("请录入编号"), kPrompt, MB_OK);
        return;
    }
    // The front desk charges from these times; one it cannot read would
    // leave the time or the fee uncharged.
    const QStringList unreadable = tariff::UnreadableTimes(form.tariff);
    if (!unreadable.isEmpty()) {
        MessageBox(this,
                   QStringLiteral("以下时间无法识别，请按 hh:mm:ss 录入（例如 08:30:00）：\n%1")
                       .arg(unreadable.join(QLatin1Char('\n'))),
                   kPrompt, MB_OK);
        return;
    }
    // A number is never written under a type that was not read.
    if (!basedata::HasChoice(this, m_comboType, QStringLiteral("请选择类型")))
        return;
    const int system = SelectedData(m_comboSystem);
    const int type = SelectedData(m_comboType);
    try {
        CADORecordset rs(g_mainGlobal.GetConnection());
        const bool adding = m_nId < 1;
        // Only a new row gets nbhzt, strkdh and the system; an update leaves those three as they
        // are. The type is written in both cases, so saving moves an existing row to the type the
        // combo shows.
        if (adding) {
            // A comparison with NULL finds no row; the empty recordset only supplies the columns
            // for AddNew.
            rs.Open(QStringLiteral("select * from tbl_base_bhsz where nbhIndex=NULL"));
            rs.AddNew();
            rs.SetField(QStringLiteral("nbhzt"), 0);
            rs.SetField(QStringLiteral("strkdh"), QString());
            rs.SetField(QStringLiteral("nxtlbIndex"), system);
        } else if (!rs.Open(QStringLiteral("select * from tbl_base_bhsz where nbhIndex=?"), {m_nId}) || rs.IsEOF()) {
            MessageBox(this, QStringLiteral("该项已不存在。"), kPrompt, MB_OK);
            return;
        }
        rs.SetField(QStringLiteral("strbhname"), form.strbhname);
        rs.SetField(QStringLiteral("nlxbh"), type);
        WriteTemplateFields(rs, form.strlc, form.stredrs, form.strms);
        tariff::WriteToNumber(rs, form.tariff);
        rs.SetField(QStringLiteral("strBm"), form.strBm);
        rs.SetField(QStringLiteral("strXmmc"), form.strXmmc);
        rs.Update();
    } catch (const CAdoError& error) {
        MessageBox(this, error.Description(), QStringLiteral("错误"), MB_OK);
        return;
    }
    // m_nId still tells an update from an insert here, as ClearEdit has not run yet. The row is
    // already saved, so a failed log entry is only reported.
    QString failure;
    if (m_nId >= 1 && !g_mainGlobal.WriteSystemLog(QStringLiteral("修改编号%1设置").arg(form.strbhname), &failure))
        MessageBox(this, CGlobal::LogNotWrittenText(QStringLiteral("编号设置已修改"), failure), kPrompt, MB_OK);
    ClearEdit();
    EnableEdit(false);
}

// Changes the list only. The ticks take effect when OnDelete or OnBatchCopy collects them.
void CDlgJcBhsz::SetChecks(bool checked)
{
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        m_list->topLevelItem(i)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

void CDlgJcBhsz::OnCheckAll()
{
    SetChecks(true);
}

void CDlgJcBhsz::OnUncheckAll()
{
    SetChecks(false);
}

// Loads the current row, ticked or not, as the source for both batch handlers. It reads the table,
// since strms is not among the list columns. `values` is filled only when the row was found, so on
// false it is unchanged.
bool CDlgJcBhsz::ReadTemplate(TemplateTariff& values)
{
    QTreeWidgetItem* item = m_list->currentItem();
    if (!item) {
        MessageBox(this, QStringLiteral("请选择复制的编号"), kPrompt, MB_OK);
        return false;
    }
    CADORecordset rs(g_mainGlobal.GetConnection());
    if (!rs.Open(QStringLiteral("select * from tbl_base_bhsz where nbhIndex =?"), {item->data(0, Qt::UserRole)})
        || rs.IsEOF())
        return false;
    values.strlc = rs.FieldString(QStringLiteral("strlc"));
    values.stredrs = rs.FieldString(QStringLiteral("stredrs"));
    values.strms = rs.FieldString(QStringLiteral("strms"));
    values.tariff = tariff::ReadFromNumber(rs);
    return true;
}

// Creates a run of numbers that differ only in their names. The template is read before the dialog
// opens, so the new rows get its values as of that moment. The dialog accepts only a range that
// starts at 0 or above and ends above its start; its default of 0 to 9 adds ten rows.
void CDlgJcBhsz::OnBatchAdd()
{
    TemplateTariff source;
    if (!ReadTemplate(source))
        return;
    CDlgBaseBhpltj dialog;
    if (RunModal(dialog) != IDOK)
        return;
    const int system = SelectedData(m_comboSystem);
    const int type = SelectedData(m_comboType);
    CADODatabase& db = *g_mainGlobal.GetConnection();
    try {
        // The whole run or none of it.
        db.RunInTransaction([&] {
            // Counted in 64 bits: an end of INT_MAX must still stop the run.
            for (qint64 counter = dialog.m_nStart; counter <= dialog.m_nEnd; ++counter) {
                // Loses nothing: inside the loop the counter is at most m_nEnd, which is an int.
                const int i = int(counter);
                CADORecordset rs(&db);
                rs.Open(QStringLiteral("select * from tbl_base_bhsz where nbhIndex=NULL"));
                rs.AddNew();
                // The name is the one thing built from the counter; type, system, descriptive
                // fields and tariff are the same in each row.
                rs.SetField(QStringLiteral("strbhname"), basedata::BatchNumberName(dialog.m_strPrefix, dialog.m_nDigits, i));
                rs.SetField(QStringLiteral("nlxbh"), type);
                rs.SetField(QStringLiteral("nbhzt"), 0);
                rs.SetField(QStringLiteral("strkdh"), QString());
                rs.SetField(QStringLiteral("nxtlbIndex"), system);
                WriteTemplateFields(rs, source.strlc, source.stredrs, source.strms);
                tariff::WriteToNumber(rs, source.tariff);
                rs.Update();
            }
        });
    } catch (const CAdoError& error) {
        MessageBox(this, error.Description(), QStringLiteral("错误"), MB_OK);
    }
}

// Copies the current row's descriptive fields and tariff to the ticked rows, which keep their own
// name, strBm, strXmmc, type and system. If the current row is ticked as well, it receives its own
// values back.
void CDlgJcBhsz::OnBatchCopy()
{
    TemplateTariff source;
    if (!ReadTemplate(source))
        return;
    if (MessageBox(this, QStringLiteral("是否将当前选择的编号信息复制到批量选择的编号中?"), kPrompt, MB_YESNO) != IDYES)
        return;
    // The keys are gathered before the transaction starts, so its body works on plain values and
    // needs no list items. With nothing ticked the loop writes nothing.
    QVariantList targets;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        if (m_list->topLevelItem(i)->checkState(0) == Qt::Checked)
            targets << m_list->topLevelItem(i)->data(0, Qt::UserRole);
    }
    CADODatabase& db = *g_mainGlobal.GetConnection();
    try {
        db.RunInTransaction([&] {
            for (const QVariant& key : targets) {
                CADORecordset rs(&db);
                // A ticked number that has since been deleted is skipped, and the others still get
                // their copy; a database error, by contrast, ends the whole batch.
                if (!rs.Open(QStringLiteral("select * from tbl_base_bhsz where nbhIndex=?"), {key}) || rs.IsEOF())
                    continue;
                WriteTemplateFields(rs, source.strlc, source.stredrs, source.strms);
                tariff::WriteToNumber(rs, source.tariff);
                rs.Update();
            }
        });
    } catch (const CAdoError& error) {
        MessageBox(this, error.Description(), QStringLiteral("错误"), MB_OK);
    }
}
