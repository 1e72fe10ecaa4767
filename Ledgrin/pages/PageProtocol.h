#pragma once
// What a hosted page may offer the launcher view besides being a QWidget:
// printing through the view's preview, and a say in being closed.

#include <functional>

class QPainter;
struct CPrintInfo;

// A page that prints. The page sets CLedgrinApp::m_bPrintLandscape and
// calls RequestPreview(); the view then opens the print preview and calls
// OnBeginPrinting once, OnPrintPage once per page and OnEndPrinting once
// for every run of the pages (the preview runs them again when it is
// redrawn). The frame's print command (Ctrl+P) goes through the same
// steps without the preview.
class CPrintablePage {
public:
    virtual ~CPrintablePage() = default;

    // Before the first page: prepare fonts, reset the row position.
    virtual void OnBeginPrinting(CPrintInfo* info) { (void)info; }
    // Draws page info->m_nCurPage inside info->m_rectDraw; sets
    // info->m_bContinuePrinting while rows remain for another page.
    virtual void OnPrintPage(QPainter* painter, CPrintInfo* info) = 0;
    // After the last page.
    virtual void OnEndPrinting(CPrintInfo* info) { (void)info; }

    // Asks the hosting view for the print preview; nothing while the page
    // is not hosted.
    void RequestPreview()
    {
        if (m_previewRequest)
            m_previewRequest();
    }
    // Set by the view that hosts the page.
    void SetPreviewRequest(std::function<void()> request) { m_previewRequest = std::move(request); }

private:
    std::function<void()> m_previewRequest;
};

// A page that may refuse to be closed (WM_MODULE_CLOSE).
class CModuleCloseGuard {
public:
    virtual ~CModuleCloseGuard() = default;
    // Asked before the view closes the page: true keeps the page.
    virtual bool OnModuleClose() = 0;
};
