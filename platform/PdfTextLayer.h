#pragma once
// The text layer of the PDF files Qt writes. Qt tells a reader which
// character each drawn glyph stands for by the lowest code point the font
// maps to that glyph; the CJK fonts map a radical (⾦ U+2FA6, ⻔ U+2ED4) or
// a stroke to the very glyph of its ideograph (金, 门), so the text of a
// printed "现金" read back as "现⾦" and a search for it found nothing. The
// files are put right once written: each glyph stands for the ideograph
// again, and a space for a space.

#include <platform/PlatformExport.h>

#include <QString>

class QPrinter;

namespace platform {

// Rewrites the character maps of the PDF at `path` so that a glyph shared
// by an ideograph and a radical, stroke or other twin below it reads as the
// ideograph (as the font the PDF names maps them; Unicode's compatibility
// mapping when that font is not installed), and a control character
// sharing the space's glyph reads as a space. A file that needs nothing,
// or that is not laid out as Qt writes PDFs, is left as it is. False only
// when the file could not be read or replaced.
PLATFORM_UI_EXPORT bool MakePdfTextSearchable(const QString& path);

// After the painter on `printer` has ended: puts the text layer right when
// the printer wrote a PDF file.
PLATFORM_UI_EXPORT void FinishPdfOutput(const QPrinter& printer);

// The PDF file a printer is to write (print to file), written as every file
// of the programs is (platform/ProgramFiles.h): the printer writes into a
// file in memory of the program's own, and once the print is whole its
// text layer is put right and it replaces the file chosen, never through
// a link or into a file another user put there. Made before the painter
// begins on the printer; nothing to do for a printer that writes no PDF
// file. Gone before Finish, it leaves no file: a cancelled print.
class PLATFORM_UI_EXPORT PdfFileOutput {
public:
    explicit PdfFileOutput(QPrinter& printer);
    ~PdfFileOutput();
    PdfFileOutput(const PdfFileOutput&) = delete;
    PdfFileOutput& operator=(const PdfFileOutput&) = delete;

    // False when the file chosen cannot be written or is refused (told):
    // print nothing.
    bool Usable() const;
    // After the painter on the printer has ended, the print whole: writes
    // the file chosen. False when it could not be written. The printer has
    // its file name back afterwards.
    bool Finish();

private:
    void Release();

    QPrinter& m_printer;
    QString m_target; // the file chosen; empty when the printer writes none
    int m_memory = -1;
};

} // namespace platform
