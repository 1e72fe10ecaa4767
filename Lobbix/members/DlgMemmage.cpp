/*
 * Keeps the member records: a search fills a paged list, and a selected member can be opened in
 * the form, changed and saved, or deleted after a question. SetEditMode switches between browsing
 * and editing, with m_bEditing as the record of it, and m_nMemberID is 0 while a new member is
 * typed. UpdateData moves values between the fields and the widgets; OnSave builds a MemberForm
 * from the fields and posts it through m_presses. Card numbers from either kind of reader meet in
 * TakeCardNumber, which puts them in the form or in the search.
 */
#include "DlgMemmage.h"

#include "MemberRecords.h"
#include "MemberScreens.h"

#include <common/AppContext.h>
#include <common/ColumnSizes.h>
#include <common/LobbixApp.h>
#include <common/MyFileDialogEx.h>
#include <devices/ComCtrlEx.h>
#include <devices/Ic4442Card.h>
#include <money/MemberMoney.h>

#include <Varnik/Global.h>
#include <Varnik/QueryResult.h>

#include <Tablor/AdoError.h>

#include <platform/Clock.h>
#include <platform/DialogControls.h>
#include <platform/EditInput.h>
#include <platform/MessageBox.h>
#include <platform/Money.h>
#include <platform/Picture.h>
#include <platform/PlainText.h>
#include <platform/ResultList.h>
#include <platform/RowList.h>

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kPrompt = QStringLiteral("提示");

// The order must match the column headings given to m_list in the constructor. Both the search and
// OnSave build their rows here, so a row put in after a save looks like one that was searched.
QStringList ListTexts(const members::MemberListRow& row)
{
    return {row.number, row.name, row.initials, row.mobile, row.phone, money::Format(row.points), row.idNumber};
}

// The members the read takes at a time behind the list's first page: a
// page is quick to finish when the result is let go.
constexpr int kRestPageMembers = 2000;

// The members that match the two texts as one result, read through `db`
// inside its snapshot: the list's first page, then the rest in pages after
// the last member read. Each row carries its member's id.
void ReadMembers(CADODatabase& db, const QString& number, const QString& initials, varnik::ResultRows& rows)
{
    int page = CDlgMemmage::kMemberPage;
    int lastId = 0;
    for (bool first = true;; first = false) {
        // Each page starts after the last id read instead of at a row offset, so lastId must
        // follow the rows in the order FindMembers gives them; 0 starts at the beginning.
        const std::vector<members::MemberListRow> found = members::FindMembers(db, number, initials, lastId, page);
        for (const members::MemberListRow& row : found) {
            rows.Add({ListTexts(row), row.id});
            lastId = row.id;
        }
        // Told before the return below, so a search with few matches or none still reports its
        // first page.
        if (first)
            rows.FirstPageRead();
        // A page shorter than asked for is the last. A rest that fills its pages exactly costs one
        // more read: 4000 further members come as 2000, 2000 and 0.
        if (int(found.size()) < page)
            return;
        page = kRestPageMembers;
    }
}

// The member id the list's selected row carries; 0 when no row is
// selected or the row is no member.
int SelectedMember(const platform::RowListView* list)
{
    const int row = list->SelectedRow();
    return row >= 0 ? int(list->Key(row)) : 0;
}

} // namespace

CDlgMemmage::CDlgMemmage(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("135"));
    setWindowTitle(QStringLiteral("会员管理"));
    // Whether m_pIcCard is null tells the rest of the dialog which reader is in use: it decides
    // the read button, the serial reader and whether a number may be typed.
    if (members::UsesIcCards())
        m_pIcCard = std::make_unique<CIc4442Card>();

    struct Text {
        QLineEdit** edit;
        int id;
        int bytes;
    };
    const Text texts[] = {
        {&m_editSearchNumber, 1006, columnsize::kMemberNumber}, {&m_editSearchJp, 1007, columnsize::kMemberInitials},
        {&m_editNumber, 1014, columnsize::kMemberNumber},       {&m_editName, 1023, columnsize::kMemberName},
        {&m_editJp, 1018, columnsize::kMemberInitials},         {&m_editPhone, 1022, columnsize::kMemberPhone},
        {&m_editIntegral, 1019, 0},                             {&m_editIdNumber, 1020, columnsize::kMemberIdNumber},
        {&m_editRemark, 1021, columnsize::kMemberRemark},       {&m_editMobile, 1027, columnsize::kMemberMobile},
        {&m_editPassword, 1028, 0},                             {&m_editSalesperson, 1029, columnsize::kMemberSalesperson},
    };
    for (const Text& text : texts) {
        *text.edit = platform::NumberedEdit(this, text.id);
        // 0 marks an edit without a byte limit here: the points and the password. The others are
        // counted in GBK bytes, where a Chinese character takes two, so a width of 20 would hold
        // 20 Latin letters or 10 Chinese characters.
        if (text.bytes > 0)
            platform::LimitGbkBytes(*text.edit, text.bytes);
    }
    m_editPassword->setEchoMode(QLineEdit::Password);
    m_editBirthday = new QDateTimeEdit(this);
    m_editBirthday->setObjectName(QStringLiteral("1015"));
    m_editBirthday->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_editBirthday->setCalendarPopup(true);
    m_comboSex = new QComboBox(this);
    m_comboSex->setObjectName(QStringLiteral("1016"));
    m_comboSex->setEditable(true);
    m_comboSex->addItems({QStringLiteral("男"), QStringLiteral("女")});
    if (QLineEdit* sexEdit = m_comboSex->lineEdit())
        platform::LimitGbkBytes(sexEdit, columnsize::kMemberSex);
    m_comboGrade = platform::NumberedDropList(this, 1017);
    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("1026"));
    m_picture->setFixedSize(120, 150);
    m_picture->setFrameShape(QFrame::Box);
    m_picture->setAlignment(Qt::AlignCenter);
    m_list = platform::NumberedRowList(this, 1025,
                                       {{QStringLiteral("编号"), 120},
                                        {QStringLiteral("姓名"), 120},
                                        {QStringLiteral("简拼"), 80},
                                        {QStringLiteral("手机"), 120},
                                        {QStringLiteral("电话"), 120},
                                        {QStringLiteral("积分"), 80},
                                        {QStringLiteral("证件"), 120}});
    // The list shows a page or two of members; scrolling to its end shows the
    // next page. Each row carries its member's id as its key.
    m_pager = new platform::ResultList(m_list, kMemberPage);
    m_btnUpload = platform::NumberedButton(this, 1024, QStringLiteral("上载"));
    m_btnRead = platform::NumberedButton(this, 1307, QStringLiteral("读卡"));

    auto* search = new QHBoxLayout;
    search->addWidget(new QLabel(QStringLiteral("编号"), this));
    search->addWidget(m_editSearchNumber);
    search->addWidget(new QLabel(QStringLiteral("简拼"), this));
    search->addWidget(m_editSearchJp);
    search->addWidget(m_btnRead);

    auto* form = new QGridLayout;
    const std::pair<const char*, QWidget*> fields[] = {
        {"编号", m_editNumber},       {"姓名", m_editName},       {"简拼", m_editJp},         {"性别", m_comboSex},
        {"生日", m_editBirthday},     {"等级", m_comboGrade},     {"手机", m_editMobile},     {"电话", m_editPhone},
        {"积分", m_editIntegral},     {"证件", m_editIdNumber},   {"密码", m_editPassword},   {"销售人员", m_editSalesperson},
        {"备注", m_editRemark},
    };
    int index = 0;
    for (const auto& [caption, widget] : fields) {
        // Two fields stand in a grid row, each a caption and its widget: index 5, the grade, goes
        // to row 2 with its caption in column 2 and the combo in column 3. Index 12, the remark,
        // stretches over the three remaining columns, so a field inserted before it must shift
        // that number too.
        form->addWidget(new QLabel(QString::fromUtf8(caption), this), index / 2, (index % 2) * 2);
        form->addWidget(widget, index / 2, (index % 2) * 2 + 1, 1, index == 12 ? 3 : 1);
        ++index;
    }
    auto* photo = new QVBoxLayout;
    photo->addWidget(m_picture);
    photo->addWidget(m_btnUpload);
    photo->addStretch();
    auto* formRow = new QHBoxLayout;
    formRow->addLayout(form, 1);
    formRow->addLayout(photo);

    const platform::ButtonRow buttons = platform::MakeButtonRow(
        this, {{1008, QStringLiteral("添加")}, {1009, QStringLiteral("更新")}, {1010, QStringLiteral("删除")},
               {1011, QStringLiteral("保存")}, {1012, QStringLiteral("放弃")}});
    m_btnAdd = buttons.Button(1008);
    m_btnEdit = buttons.Button(1009);
    m_btnDelete = buttons.Button(1010);
    m_btnSave = buttons.Button(1011);
    m_btnAbandon = buttons.Button(1012);
    connect(m_btnAdd, &QPushButton::clicked, this, &CDlgMemmage::OnAdd);
    connect(m_btnEdit, &QPushButton::clicked, this, &CDlgMemmage::OnEdit);
    connect(m_btnDelete, &QPushButton::clicked, this, &CDlgMemmage::OnDelete);
    connect(m_btnSave, &QPushButton::clicked, this, &CDlgMemmage::OnSave);
    connect(m_btnAbandon, &QPushButton::clicked, this, &CDlgMemmage::OnAbandon);
    connect(m_btnUpload, &QPushButton::clicked, this, &CDlgMemmage::OnUpload);
    connect(m_btnRead, &QPushButton::clicked, this, &CDlgMemmage::OnReadCard);
    // A search runs once typing pauses, or at once on Enter; never per keystroke.
    m_searchTimer = new QTimer(this);
    m_searchTimer->setObjectName(QStringLiteral("search"));
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(kSearchPauseMs);
    connect(m_searchTimer, &QTimer::timeout, this, &CDlgMemmage::RefreshList);
    for (QLineEdit* search : {m_editSearchNumber, m_editSearchJp}) {
        // textEdited comes from typing only, so texts set by UpdateData or by a card start no
        // timer. Each keystroke starts the pause afresh.
        connect(search, &QLineEdit::textEdited, m_searchTimer, qOverload<>(&QTimer::start));
        connect(search, &QLineEdit::returnPressed, this, &CDlgMemmage::RefreshList);
    }
    // Also tied to typing only: when OnEdit fills in a stored name, the stored initials are not
    // replaced by computed ones.
    connect(m_editName, &QLineEdit::textEdited, this, &CDlgMemmage::OnChangeName);
    // OnSave passes this mark on, so an empty password edit that was left alone can be told from
    // one the user emptied.
    connect(m_editPassword, &QLineEdit::textEdited, this, [this] { m_bPasswordTyped = true; });
    connect(m_list, &platform::RowListView::rowDoubleClicked, this, [this] { OnEdit(); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(search);
    layout->addWidget(m_list, 1);
    layout->addLayout(formRow);
    layout->addLayout(buttons.layout);
    resize(800, 620);

    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { OnCancel(); });
    m_strSex = QStringLiteral("男");
    m_dtBirthday = platform::WorkstationNow();
    UpdateData(false);
}

CDlgMemmage::~CDlgMemmage()
{
    // The serial reader exists only after OnInitDialog ran without an IC card reader, and a dialog
    // that was never shown has none, so both pointers are tested.
    if (m_cardReader)
        m_cardReader->Close();
    if (m_pIcCard)
        m_pIcCard->Close();
}

void CDlgMemmage::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Qt sends a show event each time the dialog becomes visible again; the lists and the reader
    // are set up for the first one only.
    if (!m_initialised)
        OnInitDialog();
}

void CDlgMemmage::OnInitDialog()
{
    if (m_initialised)
        return;
    m_initialised = true;
    m_comboGrade->clear();
    // A member is added or changed with a grade: 新增 and 修改 wait for them.
    members::FillGrades(m_comboGrade, [this] { SetEditMode(m_bEditing != 0); });
    RefreshList();
    SetEditMode(false);
    // Reading on a press is for the IC card reader alone. The other reader reports a card by its
    // signal, which ends in OnCardRead.
    m_btnRead->setVisible(m_pIcCard != nullptr);
    if (m_pIcCard) {
        m_pIcCard->Open();
    } else {
        const CLobbixApp* app = AfxGetLobbixApp();
        m_cardReader = std::make_unique<CComCtrlEx>();
        connect(m_cardReader.get(), &CComCtrlEx::CardNoRead, this, &CDlgMemmage::OnCardRead);
        m_cardReader->Open(this, app ? app->m_strCardReaderPort : QString());
    }
}

// Moves the values between fields and widgets, to the fields when save is true. The grade takes no
// part: the combo itself holds it, and OnSave reads it there. On a refusal the method returns
// before a single field has changed.
bool CDlgMemmage::UpdateData(bool save)
{
    if (!save) {
        m_editSearchNumber->setText(m_strSearchNumber);
        m_editSearchJp->setText(m_strSearchJp);
        m_editNumber->setText(m_strNumber);
        m_editName->setText(m_strName);
        m_editJp->setText(m_strJp);
        m_editPhone->setText(m_strPhone);
        m_editBirthday->setDateTime(m_dtBirthday);
        m_editIntegral->setText(money::Format(m_fIntegral));
        m_editIdNumber->setText(m_strIdNumber);
        m_editRemark->setText(m_strRemark);
        platform::SetComboEditText(m_comboSex, m_strSex);
        m_editMobile->setText(m_strMobile);
        m_editPassword->setText(m_strPassword);
        m_editSalesperson->setText(m_strSalesperson);
        return true;
    }
    double points = m_fIntegral;
    // The points are parsed only while a form is open; when browsing, the local copy simply
    // carries the old value back. Parsing comes first so that a refused figure leaves the fields
    // as they were.
    if (m_bEditing && !platform::ReadAmountEdit(m_editIntegral, members::kPointsField, points))
        return false;
    m_fIntegral = points;
    m_strSearchNumber = m_editSearchNumber->text();
    m_strSearchJp = m_editSearchJp->text();
    m_strNumber = m_editNumber->text();
    m_strName = m_editName->text();
    m_strJp = m_editJp->text();
    m_strPhone = m_editPhone->text();
    m_dtBirthday = m_editBirthday->dateTime();
    m_strIdNumber = m_editIdNumber->text();
    m_strRemark = m_editRemark->text();
    m_strSex = platform::CurrentWholeText(m_comboSex);
    m_strMobile = m_editMobile->text();
    m_strPassword = m_editPassword->text();
    m_strSalesperson = m_editSalesperson->text();
    return true;
}

void CDlgMemmage::RefreshList()
{
    // Enter or a card can come before the typing pause is over; without the stop, the same search
    // would run a second time when the timer fires.
    m_searchTimer->stop();
    m_strSearchNumber = m_editSearchNumber->text();
    m_strSearchJp = m_editSearchJp->text();
    // The read gets its own copies of the two texts, so typing that goes on meanwhile cannot
    // change the search between two pages.
    m_pager->Show(std::make_unique<varnik::QueryResult>(
        &g_memberGlobal, [number = m_strSearchNumber, initials = m_strSearchJp](CADODatabase& db,
                                                                                 varnik::ResultRows& rows) {
            ReadMembers(db, number, initials, rows);
        }));
}

void CDlgMemmage::FetchMoreMembers()
{
    m_pager->FetchMore();
}

void CDlgMemmage::OnChangeName()
{
    m_strName = m_editName->text();
    // Every edit of the name computes the initials anew and overwrites ones typed by hand, so
    // corrected initials have to be entered after the name.
    m_strJp = g_mainGlobal.GetJp(m_strName);
    m_editJp->setText(m_strJp);
}

void CDlgMemmage::ClearForm()
{
    m_strNumber.clear();
    m_strName.clear();
    m_strJp.clear();
    m_strPhone.clear();
    m_strIdNumber.clear();
    m_strRemark.clear();
    m_strMobile.clear();
    m_strPassword.clear();
    m_strSalesperson.clear();
    m_strSex = QStringLiteral("男");
    m_dtBirthday = platform::WorkstationNow();
    m_fIntegral = 0.0;
    m_fIntegralAsRead = 0.0;
    // With 0 the next save is for a new member. OnEdit therefore sets the id after calling
    // ClearForm, not before.
    m_nMemberID = 0;
    m_bPasswordTyped = false;
    // The placeholder stands for a stored password of the member shown before, so it must go with
    // the rest of that member.
    m_editPassword->setPlaceholderText(QString());
    m_photo.clear();
    ShowPhoto();
    UpdateData(false);
}

void CDlgMemmage::SetEditMode(bool editing)
{
    for (QWidget* browse : std::initializer_list<QWidget*>{m_editSearchNumber, m_editSearchJp, m_btnAdd, m_btnEdit,
                                                           m_btnDelete, m_list})
        browse->setEnabled(!editing);
    // The loop above has already switched the add and edit buttons with the other browsing
    // controls; they are set again because they also need the grades. The order matters: run the
    // other way round, the loop would turn them on without grades.
    const bool grades = members::GradesShown(m_comboGrade);
    m_btnAdd->setEnabled(!editing && grades);
    m_btnEdit->setEnabled(!editing && grades);
    for (QWidget* edit : std::initializer_list<QWidget*>{
             m_btnSave, m_btnAbandon, m_btnUpload, m_editName, m_editJp, m_editPhone, m_editIntegral, m_editIdNumber,
             m_editRemark, m_editMobile, m_editPassword, m_editSalesperson, m_editBirthday, m_comboSex, m_comboGrade})
        edit->setEnabled(editing);
    // A number is typed only where no IC card reader is in use and the account may enter cards by
    // hand. Otherwise it comes through TakeCardNumber, which can fill the edit although it is
    // disabled.
    m_editNumber->setEnabled(editing && !m_pIcCard && members::HasRight(members::kRightManualCard));
    m_bEditing = editing ? 1 : 0;
}

void CDlgMemmage::OnAdd()
{
    if (!m_btnAdd->isEnabled())
        return;
    ClearForm();
    SetEditMode(true);
}

void CDlgMemmage::OnEdit()
{
    // A double click on the list arrives here without the button, so the button's state is what
    // keeps the form closed until the grades are shown.
    if (!m_btnEdit->isEnabled())
        return;
    // The row that says the list is incomplete is no member.
    const int member = SelectedMember(m_list);
    if (member <= 0) {
        MessageBox(this, QStringLiteral("请选择需要修改的项！"), kPrompt, MB_OK);
        return;
    }
    ClearForm();
    m_nMemberID = member;
    members::MemberForm form;
    if (members::ReadMemberForm(*g_memberGlobal.GetConnection(), m_nMemberID, form)) {
        m_strNumber = form.number;
        m_strName = form.name;
        m_strJp = form.initials;
        m_strSex = form.sex;
        m_dtBirthday = form.birthday;
        m_strMobile = form.mobile;
        m_strPhone = form.phone;
        m_fIntegral = form.points;
        // Two figures are kept from here on: m_fIntegral follows the edit, while m_fIntegralAsRead
        // stays at what the record held.
        m_fIntegralAsRead = form.pointsAsRead;
        m_strIdNumber = form.idNumber;
        m_strRemark = form.remark;
        m_strSalesperson = form.salesperson;
        const int grade = m_comboGrade->findData(form.gradeId);
        if (grade >= 0)
            m_comboGrade->setCurrentIndex(grade);
        // A stored password is shown only as being there.
        m_editPassword->setPlaceholderText(form.hasPassword ? QStringLiteral("******") : QString());
        m_photo = form.photo;
        ShowPhoto();
    }
    UpdateData(false);
    SetEditMode(true);
}

// Keeps a form usable when OnSave learns that an earlier press was saved and the form has changed
// since. Only the id and the starting points are taken from the database. If the member cannot be
// read, the form is given up and the list searched again.
void CDlgMemmage::FollowSavedMember()
{
    // The typed figures stay; what they move from is the member as the
    // earlier save left it, a new member included.
    CADODatabase& db = *g_memberGlobal.GetConnection();
    bool read = false;
    try {
        if (m_nMemberID > 0) {
            members::MemberForm stood;
            read = members::ReadMemberForm(db, m_nMemberID, stood);
            if (read)
                m_fIntegralAsRead = stood.pointsAsRead;
        } else {
            // A new member has no id in the form yet, so the record is found by its number.
            members::MemberCardState stood;
            read = members::ReadMemberCard(db, m_strNumber, stood);
            if (read) {
                // From here the form belongs to an existing member: the next save changes that
                // record instead of adding a second one.
                m_nMemberID = stood.id;
                m_fIntegralAsRead = stood.points;
            }
        }
    } catch (const CAdoError&) {
        // A failed read counts like a member that was not found, so the form is never kept on an
        // uncertain starting figure.
        read = false;
    }
    if (read)
        return;
    // Without the member as it stands, the form could move it from older figures.
    ClearForm();
    SetEditMode(false);
    RefreshList();
}

void CDlgMemmage::OnDelete()
{
    const int id = SelectedMember(m_list);
    if (id <= 0) {
        MessageBox(this, QStringLiteral("请选择需要删除的项！"), kPrompt, MB_OK);
        return;
    }
    // The member's row, wherever the boxes below leave the selection.
    const int row = m_list->SelectedRow();
    CADODatabase& main = *g_mainGlobal.GetConnection();
    CADODatabase& members = *g_memberGlobal.GetConnection();
    // The account is asked about as a page opened now would be: one removed
    // or stripped of the right since this page opened deletes nothing.
    // Asked before the question, and again once it is answered.
    const auto denied = [&] {
        QString denial;
        try {
            denial = members::MemberDeleteDenial(main, g_mainGlobal.m_nzhindex);
        } catch (const CAdoError& failure) {
            // A right that could not be checked is treated as missing: the failure's text takes
            // the place of the denial.
            denial = failure.Description();
        }
        if (!denial.isEmpty())
            MessageBox(this, denial, kPrompt, MB_OK);
        return !denial.isEmpty();
    };
    if (denied())
        return;
    // A member who cannot be deleted is said so before the question; the
    // question names what the member holds now, not what the list shows.
    QString refusal;
    members::MemberHoldings holdings;
    bool there = false;
    try {
        refusal = members::MemberDeleteRefusal(&main, members, id);
        there = members::ReadMemberHoldings(members, id, holdings);
    } catch (const CAdoError& failure) {
        MessageBox(this, failure.Description(), kPrompt, MB_OK);
        return;
    }
    if (!refusal.isEmpty()) {
        MessageBox(this, refusal, kPrompt, MB_OK);
        return;
    }
    if (!there) {
        MessageBox(this, QStringLiteral("没有该会员的信息"), kPrompt, MB_OK);
        // The member is gone from the database though the list still shows the row, so only the
        // row is left to remove.
        m_list->Rows()->RemoveRow(row);
        ClearForm();
        return;
    }
    // Deleted only on the figures the question named: changed meanwhile,
    // the question is asked again on the new ones.
    for (;;) {
        // The right is checked after the yes and not before, and in every round, as the box can
        // stand open for a long time.
        if (MessageBox(this, members::DeleteMemberQuestion(holdings), kPrompt, MB_YESNO) != IDYES || denied())
            return;
        const members::MemberDeleteResult result = members::DeleteMember(&main, members, id, holdings);
        if (result.outcome == members::MemberDeleteOutcome::Refused) {
            MessageBox(this, result.text, kPrompt, MB_OK);
            return;
        }
        if (result.outcome == members::MemberDeleteOutcome::Deleted)
            break;
        // The figures found now replace the ones just asked about, for the next question and the
        // next DeleteMember alike: asked on 50 and changed to 80 meanwhile, the member stays and
        // the next question names 80.
        holdings = result.found;
    }
    m_list->Rows()->RemoveRow(row);
    ClearForm();
}

void CDlgMemmage::OnSave()
{
    // A figure that UpdateData refuses ends the save here, with the form still open and nothing
    // sent.
    if (!m_btnSave->isEnabled() || !UpdateData(true))
        return;
    if (m_strNumber.isEmpty()) {
        MessageBox(this, QStringLiteral("请输入编号"), kPrompt, MB_OK);
        return;
    }
    members::MemberForm form;
    form.id = m_nMemberID;
    form.number = m_strNumber;
    form.password = m_strPassword;
    form.passwordChanged = m_bPasswordTyped;
    form.name = m_strName;
    form.initials = m_strJp;
    form.sex = m_strSex;
    form.birthday = m_dtBirthday;
    form.mobile = m_strMobile;
    form.phone = m_strPhone;
    form.points = m_fIntegral;
    // The save gets the typed points together with those they started from: 100 read and 120 typed
    // arrive as 120 and 100.
    form.pointsAsRead = m_fIntegralAsRead;
    // -1 stands for no grade chosen, as an empty combo has no data to give.
    form.gradeId = m_comboGrade->currentIndex() >= 0 ? m_comboGrade->currentData().toInt() : -1;
    form.idNumber = m_strIdNumber;
    form.remark = m_strRemark;
    form.salesperson = m_strSalesperson;
    form.photo = m_photo;
    members::MemberDesk desk;
    // The desk supplies the time of the save, so it is taken before the press; without it nothing
    // is sent.
    if (!members::TakeDesk(this, desk))
        return;
    members::MemberResult result;
    const PressAnswer answer =
        m_presses.Press(g_mainGlobal.GetConnection(), g_memberGlobal.GetConnection(), members::MemberFormContent(form),
                        members::MemberFormThatStands(form), [&](const QString& key) {
                            // The outcome is kept outside the lambda because Press hands back only
                            // its own answer; the code after the switch needs the message and the
                            // outcome too.
                            result = members::SaveMember(*g_memberGlobal.GetConnection(), form, desk.now,
                                                         {m_pIcCard.get(), members::MemberCardCode()}, key);
                            return result.press;
                        });
    if (!answer.told.isEmpty())
        MessageBox(this, answer.told, kPrompt, MB_OK);
    // The cases that return never look at result; it is read only after Pressed.
    switch (answer.step) {
    case PressAnswer::Step::EarlierStands:
        // Saved by the earlier press: the list is read again with it.
        ClearForm();
        SetEditMode(false);
        RefreshList();
        return;
    case PressAnswer::Step::ChangedNotTaken: FollowSavedMember(); return;
    // Nothing was taken: the form stays as it is.
    case PressAnswer::Step::SameNotTaken:
    case PressAnswer::Step::EarlierNotKnown: return;
    case PressAnswer::Step::Pressed: break;
    }
    // This save was already in the database, so the list is searched again and no row is built
    // from the form.
    if (result.press.fate == PressFate::AlreadyPosted) {
        MessageBox(this, result.message, kPrompt, MB_OK);
        ClearForm();
        SetEditMode(false);
        RefreshList();
        return;
    }
    // The form stays open with what was typed, so the number can be changed and saved again.
    if (result.outcome == members::MemberOutcome::DuplicateNumber) {
        MessageBox(this, members::MemberOutcomeText(result), QStringLiteral("错误"), MB_OK);
        return;
    }
    if (result.outcome != members::MemberOutcome::Done) {
        members::ShowOutcome(this, result);
        return;
    }

    // The row is built from the saved form so that an ordinary change needs no new search and the
    // list keeps its place.
    members::MemberListRow row;
    row.id = form.id;
    row.number = form.number;
    row.name = form.name;
    row.initials = form.initials;
    row.mobile = form.mobile;
    row.phone = form.phone;
    row.points = form.points;
    row.idNumber = form.idNumber;
    // Gives -1 when the member is in no row shown, which includes a record without an id.
    const int listed = row.id > 0 ? m_list->Rows()->FindKey(row.id) : -1;
    const platform::RowResult* shown = m_pager->Result();
    // Adding a row at the end is right only when the result was read to its end and every page is
    // shown. With pages still to come, the new row would stand ahead of members that belong before
    // it.
    const bool wholeResultShown =
        shown && shown->GetState() == platform::RowResult::State::Complete && !m_pager->HasMore();
    if (listed < 0 && !wholeResultShown) {
        // A new member is in no page of the last search's result: a new
        // search, at whose end it comes.
        ClearForm();
        SetEditMode(false);
        RefreshList();
        return;
    }
    if (listed < 0)
        m_list->Rows()->AppendRows({{ListTexts(row), row.id}});
    else
        m_list->Rows()->ReplaceRow(listed, {ListTexts(row), row.id});
    ClearForm();
    SetEditMode(false);
}

void CDlgMemmage::OnAbandon()
{
    SetEditMode(false);
    ClearForm();
}

void CDlgMemmage::OnUpload()
{
    if (!m_btnUpload->isEnabled())
        return;
    // The filter is a caption and its patterns, each ended by a null character, with one more null
    // to close the list.
    CMyFileDialogEx dialog(true, QStringLiteral("bmp|jpg"), QString(),
                           CMyFileDialogEx::OFN_HIDEREADONLY | CMyFileDialogEx::OFN_OVERWRITEPROMPT,
                           QStringLiteral("图片文件(*.bmp;*.jpg)") + QChar(0) + QStringLiteral("*.bmp;*.jpg") + QChar(0)
                               + QChar(0),
                           this);
    if (dialog.DoModal() != IDOK)
        return;
    QFile file(dialog.GetPathName());
    if (!file.open(QIODevice::ReadOnly)) {
        MessageBox(this, QStringLiteral("无法读取该图片文件"), kPrompt, MB_OK);
        return;
    }
    const QByteArray bytes = file.readAll();
    // The file is decoded before it replaces the photo, so one that only has a picture's ending
    // leaves the present photo in place.
    if (platform::DecodePicture(bytes).isNull()) {
        MessageBox(this, QStringLiteral("无法读取该图片文件"), kPrompt, MB_OK);
        return;
    }
    // The file's own bytes are kept for the save; the scaled picture made by ShowPhoto is for
    // display only.
    m_photo = bytes;
    ShowPhoto();
}

void CDlgMemmage::ShowPhoto()
{
    // Bytes that give no picture clear the label, so the photo of the member shown before cannot
    // remain next to another one.
    const QPixmap picture = QPixmap::fromImage(platform::DecodePicture(m_photo));
    if (!picture.isNull())
        m_picture->setPixmap(picture.scaled(m_picture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        m_picture->clear();
}

void CDlgMemmage::TakeCardNumber(const QString& number)
{
    // With a form open, the card is meant for the member being edited: its number goes into the
    // form and no search starts. When browsing, the same number becomes the search text and the
    // list is read at once.
    if (m_bEditing) {
        m_strSearchNumber.clear();
        m_editSearchNumber->clear();
        // Field and edit are set together, as setText raises no textEdited and nothing else would
        // carry the number over before the next UpdateData.
        m_strNumber = number;
        m_editNumber->setText(number);
        return;
    }
    m_strSearchNumber = number;
    m_editSearchNumber->setText(number);
    RefreshList();
}

void CDlgMemmage::OnCardRead()
{
    if (m_cardReader)
        TakeCardNumber(m_cardReader->m_strCardNo);
}

void CDlgMemmage::OnReadCard()
{
    if (!m_pIcCard)
        return;
    if (!m_pIcCard->ReadCard()) {
        MessageBox(this, QStringLiteral("读卡失败"), kPrompt, MB_OK);
        return;
    }
    // A card with another code is refused before the databases are asked about it or its number is
    // used.
    if (m_pIcCard->m_nCardCode != members::MemberCardCode()) {
        MessageBox(this, QStringLiteral("非法卡"), kPrompt, MB_OK);
        return;
    }
    // A card an abandoned posting wrote is brought back to the database first.
    const QString told = lobbix::ReadMemberCard(g_mainGlobal.GetConnection(), g_memberGlobal.GetConnection(),
                                                *m_pIcCard, m_pIcCard->m_strCardNo);
    if (!told.isEmpty())
        MessageBox(this, told, kPrompt, MB_OK);
    // Reached also after a message from ReadMemberCard, which informs the user but does not stop
    // the card's number from being used.
    TakeCardNumber(m_pIcCard->m_strCardNo);
}

void CDlgMemmage::OnCancel()
{
    reject();
}
