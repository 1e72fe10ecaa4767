#pragma once
// A report page as the launcher view hosts it: the page's 打印 goes to the
// view's print preview, the frame's print command reaches the page, and the
// orientation the page settles becomes the application's. The report
// libraries (sales, stock, members) register their pages through
// HostedReport<Page>().

#include <reports/ReportPage.h>

#include <pages/LedgrinApp.h>
#include <pages/PageProtocol.h>
#include <pages/PageRegistry.h>

#include <utility>

namespace reports {

// The report context of the running back office: its main database, the
// business-day start and the program folder.
ReportContext ApplicationReportContext();

template <class Page>
class CHostedReportPage final : public Page, public CPrintablePage {
public:
    // Takes what the page's own constructor takes.
    template <class... Args>
    explicit CHostedReportPage(Args&&... args)
        : Page(std::forward<Args>(args)...)
    {
        QObject::connect(this, &CReportPage::reportPreviewRequested, this, [this] {
            PublishOrientation();
            RequestPreview();
        });
    }

    bool CanPrint() const override { return this->PrintsReport(); }
    void OnPreparePrinting() override
    {
        this->PreparePrint();
        PublishOrientation();
    }
    void OnBeginPrinting(CPrintInfo* info) override { this->OnReportBeginPrint(nullptr, info); }
    void OnPrintPage(QPainter* painter, CPrintInfo* info) override { this->OnReportPrintPage(painter, info); }
    void OnEndPrinting(CPrintInfo* info) override { this->OnReportEndPrint(nullptr, info); }

private:
    void PublishOrientation()
    {
        if (CLedgrinApp* app = AfxGetLedgrinApp())
            app->m_bPrintLandscape = this->PrintLandscape() ? 1 : 0;
    }
};

// The factory of a report page hosted in the launcher view.
template <class Page>
CPageRegistry::Factory HostedReport()
{
    return [](QWidget* parent) -> QWidget* { return new CHostedReportPage<Page>(ApplicationReportContext(), parent); };
}

} // namespace reports
