#include "DlgCflbdj.h"

#include <common/AppContext.h>
#include <common/LobbixApp.h>
#include <common/Numbering.h>
#include <devices/LPTCtrlEx.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>

#include <platform/DateTime.h>
#include <platform/Gbk.h>
#include <platform/MessageBox.h>

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString kPrompt = QStringLiteral("提示");
const QString kEmptyText = QStringLiteral("");

const QString kVacancyQuery =
    QStringLiteral("select * from tbl_base_bhsz where strbhname=? and nbhzt=0 and nxtlbIndex=?");

// The save stops without a second message when the server time could not
// be read (its read has already said why); a bill dated 1800 is never written.
struct ServerTimeUnavailable {};
// Another workstation occupied a listed number after it was tested.
struct NumberTaken {
    QString number;
};

int VenueKind()
{
    const CLobbixApp* app = AfxGetLobbixApp();
    return app ? app->m_nVenueKind : 0;
}

QPushButton* Button(const QString& caption, const char* id, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(id));
    button->setAutoDefault(false);
    return button;
}

// One fixed-width column of the slip: the text cut to `width` bytes and
// padded with blanks to it.
QString SlipColumn(const QString& text, int width)
{
    const QString cut = platform::CutGbk(text, width);
    return cut + QString(width - platform::GbkLength(cut), QLatin1Char(' '));
}

QString SlipRow(const QString& first, const QString& second, const QString& third, const QString& fourth)
{
    return SlipColumn(first, 10) + SlipColumn(second, 6) + SlipColumn(third, 8) + SlipColumn(fourth, 8);
}

bool IsAccelerator(const QKeyEvent* key)
{
    const auto modifiers = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    if (key->key() == Qt::Key_Escape && modifiers == Qt::NoModifier)
        return true;
    return modifiers == Qt::ControlModifier && (key->key() == Qt::Key_A || key->key() == Qt::Key_S);
}

} // namespace

CDlgCflbdj::CDlgCflbdj(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("202"));
    setWindowTitle(QStringLiteral("来宾登记"));

    m_editNumber = new QLineEdit(this);
    m_editNumber->setObjectName(QStringLiteral("1149"));
    m_comboBoss = new QComboBox(this);
    m_comboBoss->setObjectName(QStringLiteral("1150"));
    m_comboTiming = new QComboBox(this);
    m_comboTiming->setObjectName(QStringLiteral("1151"));
    m_editPersons = new QLineEdit(this);
    m_editPersons->setObjectName(QStringLiteral("1224"));
    m_editPersons->setValidator(new QIntValidator(m_editPersons));

    auto* add = Button(QStringLiteral("加入(Ctrl+A)"), "1015", this);
    auto* save = Button(QStringLiteral("保存(Ctrl+S)"), "1011", this);
    auto* print = Button(QStringLiteral("打印"), "1047", this);
    auto* cancel = Button(QStringLiteral("放弃(Esc)"), "2", this);
    connect(add, &QPushButton::clicked, this, &CDlgCflbdj::OnAdd);
    connect(save, &QPushButton::clicked, this, &CDlgCflbdj::OnSave);
    connect(print, &QPushButton::clicked, this, &CDlgCflbdj::OnPrintSlip);
    connect(cancel, &QPushButton::clicked, this, &CDlgCflbdj::OnCancel);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("1012"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setHeaderLabels({QStringLiteral("牌号"), QStringLiteral("人数"), QStringLiteral("类型")});
    m_list->header()->setStretchLastSection(false);
    m_list->setColumnWidth(0, 140);
    m_list->setColumnWidth(1, 80);
    m_list->setColumnWidth(2, 120);
    m_list->header()->setStyleSheet(QStringLiteral("QHeaderView::section { background-color: rgb(226,226,226); }"));
    m_list->setStyleSheet(QStringLiteral("QTreeWidget { background-color: white; }"));

    // The timing modes this venue kind offers; the item data is the stored code.
    if (VenueKind() == 2) {
        m_comboTiming->addItem(QStringLiteral("普通"), 1);
    } else {
        const char* const labels[] = {"计时", "全天包断", "全天包断计时", "分时包断", "先包断后计时", "先计时后包断"};
        for (int code = 0; code < 6; ++code)
            m_comboTiming->addItem(QString::fromUtf8(labels[code]), code);
    }
    m_comboTiming->setCurrentIndex(0);
    m_comboBoss->addItem(QStringLiteral("普通"), 0);
    m_comboBoss->addItem(QStringLiteral("BOSS"), 1);
    m_comboBoss->setCurrentIndex(0);

    // Accelerators come before the controls' own keys (Ctrl+A selects all in
    // the edits and the list).
    for (QWidget* control : std::initializer_list<QWidget*>{m_editNumber, m_editPersons, m_comboBoss, m_comboTiming,
                                                            m_list, add, save, print, cancel})
        control->installEventFilter(this);
    auto* addKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_A), this);
    auto* saveKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    auto* cancelKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(addKey, &QShortcut::activated, this, &CDlgCflbdj::OnAdd);
    connect(saveKey, &QShortcut::activated, this, &CDlgCflbdj::OnSave);
    connect(cancelKey, &QShortcut::activated, this, &CDlgCflbdj::OnCancel);

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("牌号"), this), 0, 0);
    fields->addWidget(m_editNumber, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("类型"), this), 0, 2);
    fields->addWidget(m_comboBoss, 0, 3);
    fields->addWidget(new QLabel(QStringLiteral("类型"), this), 1, 0);
    fields->addWidget(m_comboTiming, 1, 1);
    fields->addWidget(new QLabel(QStringLiteral("人数"), this), 1, 2);
    fields->addWidget(m_editPersons, 1, 3);
    fields->addWidget(add, 0, 4, 2, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(print);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(m_list);
    layout->addLayout(buttons);
    resize(420, 360);

    UpdateData(false);
}

CDlgCflbdj::~CDlgCflbdj()
{
    // The rows' items go with the dialog, whatever way it closed.
    m_list->clear();
    m_items.clear();
}

const CNumberRegItem* CDlgCflbdj::ItemAt(int row) const
{
    if (row < 0 || row >= ItemCount())
        return nullptr;
    return m_items[static_cast<size_t>(row)].get();
}

QString CDlgCflbdj::ListLabel(int venueKind, int timingMode)
{
    if (venueKind == 2)
        return QStringLiteral("普通");
    switch (timingMode) {
    case 0: return QStringLiteral("计时");
    case 1: return QStringLiteral("全天包断");
    case 2: return QStringLiteral("全天包断计时");
    case 3: return QStringLiteral("分时包断");
    case 4: return QStringLiteral("分时包断计时");
    default: return QStringLiteral("计时分时包断");
    }
}

bool CDlgCflbdj::UpdateData(bool save)
{
    if (!save) {
        m_editNumber->setText(m_strNumber);
        m_editPersons->setText(QString::number(m_nPersons));
        return true;
    }
    bool ok = false;
    const int persons = m_editPersons->text().trimmed().toInt(&ok);
    if (!ok) {
        MessageBox(this, QStringLiteral("请输入一个整数。"), kPrompt, MB_OK);
        m_editPersons->setFocus();
        return false;
    }
    m_strNumber = m_editNumber->text();
    m_nPersons = persons;
    return true;
}

void CDlgCflbdj::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_bShown)
        return;
    m_bShown = true;
    UpdateData(false);
    m_editNumber->setFocus();
}

bool CDlgCflbdj::eventFilter(QObject* watched, QEvent* event)
{
    // Let the dialog's accelerators win over the controls' own shortcuts.
    if (event->type() == QEvent::ShortcutOverride && IsAccelerator(static_cast<QKeyEvent*>(event))) {
        event->ignore();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CDlgCflbdj::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnOK();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CDlgCflbdj::OnOK()
{
}

void CDlgCflbdj::OnCancel()
{
    reject();
}

void CDlgCflbdj::OnAdd()
{
    if (!UpdateData(true))
        return;
    const int timingMode = m_comboTiming->currentData().toInt();
    const int boss = m_comboBoss->currentData().toInt();
    const int venueKind = VenueKind();

    auto item = std::make_unique<CNumberRegItem>();
    {
        // A failed query has shown its message; nothing is listed then.
        CADORecordset rs(g_mainGlobal.GetConnection());
        if (!rs.Open(kVacancyQuery, {m_strNumber, venueKind}))
            return;
        if (rs.IsEOF()) {
            MessageBox(this, QStringLiteral("该编号不可用，请重新输入"), kPrompt, MB_OK);
            return;
        }
        item->m_nBhIndex = rs.FieldInt(QStringLiteral("nbhIndex"));
        item->m_fAllDayPrice = rs.FieldFloat(QStringLiteral("fytjg"));
        item->m_fHourPrice1 = rs.FieldFloat(QStringLiteral("fxsjg"));
        item->m_fFlatPrice1 = rs.FieldFloat(QStringLiteral("fysk"));
        item->m_fHourPrice2 = rs.FieldFloat(QStringLiteral("fwyjg"));
        item->m_fFlatPrice2 = rs.FieldFloat(QStringLiteral("fbtjg"));
        item->m_fHourPrice3 = rs.FieldFloat(QStringLiteral("fdssdjs"));
        item->m_fFlatPrice3 = rs.FieldFloat(QStringLiteral("fdssdbd"));
        item->m_nSegments = rs.FieldInt(QStringLiteral("nsds"));
        item->m_strSegmentStart1 = rs.FieldString(QStringLiteral("strdysdks"));
        item->m_strSegmentStart2 = rs.FieldString(QStringLiteral("strdesdks"));
        item->m_strSegmentStart3 = rs.FieldString(QStringLiteral("strdssdks"));
        item->m_fFlatHours1 = rs.FieldFloat(QStringLiteral("fdysdbdsc"));
        item->m_fFlatHours2 = rs.FieldFloat(QStringLiteral("fdesdbdsc"));
        item->m_fFlatHours3 = rs.FieldFloat(QStringLiteral("fdssdbdsc"));
        item->m_fLineFactor = rs.FieldFloat(QStringLiteral("fbjzkl"));
        item->m_nNeverDiscount = rs.FieldInt(QStringLiteral("nbjybdz"));
        item->m_fAfterFlatPrice1 = rs.FieldFloat(QStringLiteral("fdysdbdhjs"));
        item->m_fAfterFlatPrice2 = rs.FieldFloat(QStringLiteral("fdesdbdhjs"));
        item->m_fAfterFlatPrice3 = rs.FieldFloat(QStringLiteral("fdssdbdhjs"));
        item->m_nServiceFee = rs.FieldInt(QStringLiteral("njsfwf"));
        item->m_fServiceFeePerHour = rs.FieldFloat(QStringLiteral("fjsfwfjs"));
        item->m_strServiceFeeStart = rs.FieldString(QStringLiteral("strfwfsd"));
        item->m_strServiceFeeEnd = rs.FieldString(QStringLiteral("ffwfjssd"));
        item->m_nByMinute = rs.FieldInt(QStringLiteral("nfzjs"));
        item->m_nMinimumQuantity = rs.FieldInt(QStringLiteral("nzdsj"));
        item->m_nNoRoomCharge = rs.FieldInt(QStringLiteral("nbjsbjf"));
        item->m_strDepartment = rs.FieldString(QStringLiteral("strbmmc"));
        item->m_fMinimumCharge = rs.FieldFloat(QStringLiteral("fzdxf"));
    }

    // A number is listed at most once.
    for (const auto& listed : m_items) {
        if (listed->m_nBhIndex == item->m_nBhIndex)
            return;
    }

    // One BOSS number per check-in.
    if (boss == 1) {
        m_comboBoss->setCurrentIndex(0);
        m_comboBoss->setEnabled(false);
    }

    item->m_strNumber = m_strNumber;
    item->m_nTimingMode = timingMode;
    item->m_nPersons = m_nPersons;
    item->m_nBoss = boss;

    auto* row = new QTreeWidgetItem(m_list);
    row->setText(0, item->m_strNumber);
    row->setText(1, QString::asprintf("%d", item->m_nPersons));
    row->setText(2, ListLabel(venueKind, item->m_nTimingMode));
    m_items.push_back(std::move(item));

    m_strNumber.clear();
    m_editNumber->setFocus();
    UpdateData(false);
}

QString CDlgCflbdj::FirstUnavailableNumber(bool& failed)
{
    failed = false;
    const int venueKind = VenueKind();
    for (const auto& item : m_items) {
        CADORecordset rs(g_mainGlobal.GetConnection());
        if (!rs.Open(kVacancyQuery, {item->m_strNumber, venueKind})) {
            failed = true;
            return item->m_strNumber;
        }
        if (rs.IsEOF())
            return item->m_strNumber;
    }
    return QString();
}

void CDlgCflbdj::WriteBill()
{
    CLobbixApp* app = AfxGetLobbixApp();
    CADODatabase* db = g_mainGlobal.GetConnection();
    const int venueKind = app->m_nVenueKind;

    // One reading of the server's clock dates the bill number and every row.
    QDateTime now = QDateTime::currentDateTime();
    g_memberGlobal.GetServerDate(now);
    if (now == CADORecordset::DefaultDate())
        throw ServerTimeUnavailable{};

    if (m_strBillNo.isEmpty())
        m_strBillNo = lobbix::TakeBillNumber(*db, now, app->m_strShiftStart, venueKind);

    const int account = g_mainGlobal.m_nzhindex;
    const QString login = g_mainGlobal.GetSystemUserName(account);

    {
        CADORecordset rs(db);
        rs.Open(QStringLiteral("select * from tbl_jz_kdjl where strkdh=NULL"));
        rs.AddNew();
        rs.SetField(QStringLiteral("strkdh"), m_strBillNo);
        rs.SetField(QStringLiteral("dtkdsj"), now);
        rs.SetField(QStringLiteral("nzdzt"), 0);
        rs.SetField(QStringLiteral("nlxbh"), 0);
        rs.SetField(QStringLiteral("fzk"), 1.0);
        rs.SetField(QStringLiteral("strzkyy"), kEmptyText);
        for (const char* amount : {"fjcfy", "fjzje", "fxszr", "ffkje", "fxj", "fdjq", "fhyk"})
            rs.SetField(QLatin1String(amount), 0.0);
        rs.SetField(QStringLiteral("fkh"), kEmptyText);
        rs.SetField(QStringLiteral("fyhk"), 0.0);
        rs.SetField(QStringLiteral("strdjh"), kEmptyText);
        rs.SetField(QStringLiteral("dtjzsj"), now);
        rs.SetField(QStringLiteral("nzhindex"), account);
        rs.SetField(QStringLiteral("strdlzh"), login);
        rs.SetField(QStringLiteral("strywy"), kEmptyText);
        rs.SetField(QStringLiteral("strydr"), kEmptyText);
        rs.SetField(QStringLiteral("strbz"), kEmptyText);
        rs.SetField(QStringLiteral("nxtlbIndex"), venueKind);
        rs.SetField(QStringLiteral("fyj"), 0.0);
        rs.SetField(QStringLiteral("ndycs"), 0);
        rs.Update();
    }

    for (const auto& item : m_items) {
        {
            // Taken only while still vacant: two workstations cannot both
            // occupy one number, whatever the engine's isolation.
            CADORecordset rs(db);
            long taken = 0;
            rs.Execute(QStringLiteral("update tbl_base_bhsz set nbhzt=1, strkdh=? where nbhIndex=? and nbhzt=0"),
                       {m_strBillNo, item->m_nBhIndex}, &taken);
            if (taken != 1)
                throw NumberTaken{item->m_strNumber};
        }
        CADORecordset rs(db);
        rs.Open(QStringLiteral("select * from tbl_jz_kdbhsyb where nkdbhsysy=NULL"));
        rs.AddNew();
        rs.SetField(QStringLiteral("nlxbh"), 1);
        rs.SetField(QStringLiteral("strkdh"), m_strBillNo);
        rs.SetField(QStringLiteral("nbhIndex"), item->m_nBhIndex);
        rs.SetField(QStringLiteral("strbhname"), item->m_strNumber);
        rs.SetField(QStringLiteral("dtkssj"), now);
        rs.SetField(QStringLiteral("dtjssj"), now);
        rs.SetField(QStringLiteral("nbossbz"), item->m_nBoss);
        rs.SetField(QStringLiteral("nztbz"), 0);
        rs.SetField(QStringLiteral("nxtlbIndex"), venueKind);
        rs.SetField(QStringLiteral("strname"), kEmptyText);
        rs.SetField(QStringLiteral("strzjhm"), kEmptyText);
        rs.SetField(QStringLiteral("nfs"), item->m_nTimingMode);
        rs.SetField(QStringLiteral("fjg"), item->m_fAllDayPrice);
        rs.SetField(QStringLiteral("fwyjg"), item->m_fHourPrice1);
        rs.SetField(QStringLiteral("fbtjg"), item->m_fFlatPrice1);
        rs.SetField(QStringLiteral("fdesdjs"), item->m_fHourPrice2);
        rs.SetField(QStringLiteral("fdesdbd"), item->m_fFlatPrice2);
        rs.SetField(QStringLiteral("fdssdjs"), item->m_fHourPrice3);
        rs.SetField(QStringLiteral("fdssdbd"), item->m_fFlatPrice3);
        rs.SetField(QStringLiteral("nsds"), item->m_nSegments);
        rs.SetField(QStringLiteral("strdysdks"), item->m_strSegmentStart1);
        rs.SetField(QStringLiteral("strdesdks"), item->m_strSegmentStart2);
        rs.SetField(QStringLiteral("strdssdks"), item->m_strSegmentStart3);
        rs.SetField(QStringLiteral("fdysdbdsc"), item->m_fFlatHours1);
        rs.SetField(QStringLiteral("fdesdbdsc"), item->m_fFlatHours2);
        rs.SetField(QStringLiteral("fdssdbdsc"), item->m_fFlatHours3);
        rs.SetField(QStringLiteral("nddrs"), item->m_nPersons);
        rs.SetField(QStringLiteral("fbjzkl"), item->m_fLineFactor);
        rs.SetField(QStringLiteral("nbjybdz"), item->m_nNeverDiscount);
        rs.SetField(QStringLiteral("fdysdbdhjs"), item->m_fAfterFlatPrice1);
        rs.SetField(QStringLiteral("fdesdbdhjs"), item->m_fAfterFlatPrice2);
        rs.SetField(QStringLiteral("fdssdbdhjs"), item->m_fAfterFlatPrice3);
        rs.SetField(QStringLiteral("njsfwf"), item->m_nServiceFee);
        rs.SetField(QStringLiteral("fjsfwfjs"), item->m_fServiceFeePerHour);
        rs.SetField(QStringLiteral("strfwfsd"), item->m_strServiceFeeStart);
        rs.SetField(QStringLiteral("ffwfjssd"), item->m_strServiceFeeEnd);
        rs.SetField(QStringLiteral("nfzjs"), item->m_nByMinute);
        rs.SetField(QStringLiteral("nzdsj"), item->m_nMinimumQuantity);
        rs.SetField(QStringLiteral("nbjsbjf"), item->m_nNoRoomCharge);
        rs.SetField(QStringLiteral("strbmmc"), item->m_strDepartment);
        rs.SetField(QStringLiteral("fzdxf"), item->m_fMinimumCharge);
        rs.Update();
    }
}

void CDlgCflbdj::OnSave()
{
    if (!UpdateData(true))
        return;
    if (m_items.empty())
        return;

    // The vacancy test runs inside the transaction, so on SQLite no other
    // workstation can take a listed number between the test and the writes.
    const QString billBefore = m_strBillNo;
    QString unavailable;
    try {
        g_mainGlobal.GetConnection()->RunInTransaction([&] {
            m_strBillNo = billBefore;
            bool failed = false;
            unavailable = FirstUnavailableNumber(failed);
            if (unavailable.isEmpty())
                WriteBill();
        });
    } catch (const CAdoError& error) {
        // Nothing was written; the bill number taken went back with the rest.
        m_strBillNo = billBefore;
        MessageBox(this, error.Description(), kPrompt, MB_OK);
        return;
    } catch (const ServerTimeUnavailable&) {
        m_strBillNo = billBefore;
        return;
    } catch (const NumberTaken& taken) {
        m_strBillNo = billBefore;
        unavailable = taken.number;
    }
    if (!unavailable.isEmpty()) {
        MessageBox(this, QStringLiteral("编号%1不可用，请重新输入").arg(unavailable), kPrompt, MB_OK);
        return;
    }
    accept();
}

void CDlgCflbdj::OnPrintSlip()
{
    if (!UpdateData(true))
        return;
    if (m_items.empty())
        return;
    bool failed = false;
    const QString unavailable = FirstUnavailableNumber(failed);
    if (failed)
        return;
    if (!unavailable.isEmpty()) {
        MessageBox(this, QStringLiteral("编号%1不可用，请重新输入").arg(unavailable), kPrompt, MB_OK);
        return;
    }

    QDateTime now = QDateTime::currentDateTime();
    g_memberGlobal.GetServerDate(now);
    const QString login = g_mainGlobal.GetSystemUserName(g_mainGlobal.m_nzhindex);

    const CLobbixApp* app = AfxGetLobbixApp();
    ReceiptPrinterSettings settings;
    if (app) {
        settings.port = app->m_strReceiptPort;
        settings.title1 = app->m_strReceiptTitle1;
        settings.title2 = app->m_strReceiptTitle2;
        settings.footer1 = app->m_strReceiptFooter1;
        settings.footer2 = app->m_strReceiptFooter2;
    }
    const QString rule = QString(39, QLatin1Char('-'));
    CLPTCtrlEx printer(settings);
    printer.BeginPrint();
    printer.PrintLine(QStringLiteral("来宾登记"));
    printer.PrintLine(QStringLiteral("账单号:%1").arg(m_strBillNo));
    printer.PrintLine(rule);
    printer.PrintLine(SlipRow(QStringLiteral("牌号"), QStringLiteral("包夜"), QStringLiteral("单价"),
                              QStringLiteral("类型")));
    for (const auto& item : m_items) {
        const QString mode = item->m_nTimingMode == 0 ? QStringLiteral("计时") : QStringLiteral("包夜");
        printer.PrintLine(SlipRow(item->m_strNumber, mode, QString(), QString()));
    }
    printer.PrintLine(rule);
    printer.PrintLine(QStringLiteral("请当面核对金额"));
    printer.PrintLine(QStringLiteral("客人签署 GUEST'S SIGNATURE："));
    printer.PrintLine(QString(33, QLatin1Char('-')));
    printer.PrintLine(QStringLiteral("操作员：%1").arg(login));
    printer.PrintLine(QStringLiteral("打印时间:%1").arg(platform::FormatDateTime(now)));
    printer.EndPrint();
}
