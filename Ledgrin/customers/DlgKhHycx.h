#pragma once
// 会员查询: all members or those of one grade, with the balance; checked
// rows can be sent an SMS.

#include <customers/MemberSmsPage.h>

class CDlgKhHycx : public customers::CMemberSmsPage {
    Q_OBJECT
public:
    explicit CDlgKhHycx(const customers::CustomerContext& context, QWidget* parent = nullptr);

protected:
    std::optional<MemberList> ListToRead() override;
};
