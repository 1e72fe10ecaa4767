#pragma once
// 生日短信: the members whose birthday comes within the chosen number of
// days (today included, across the year end), with the birthday as
// month-day; checked rows can be sent an SMS.

#include <customers/MemberSmsPage.h>

class CDlgKhSrdx : public customers::CMemberSmsPage {
    Q_OBJECT
public:
    explicit CDlgKhSrdx(const customers::CustomerContext& context, QWidget* parent = nullptr);

protected:
    std::optional<MemberList> ListToRead() override;
};
