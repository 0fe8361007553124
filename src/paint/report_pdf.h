#pragma once

#include <QString>

#include "core/formats/report_engine.h"

namespace zelvan {

class ReportLayout;

// Writes the laid-out report as a PDF file of its pages (the fonts embedded); throws
// ZelvanError naming the file when it cannot be written. Needs a QGuiApplication.
void writeReportPdf(ReportLayout& layout, const QString& title, const QString& path);

// The same for a report laid out on its default page.
void writeReportPdf(const RenderedReport& report, const QString& path);

}  // namespace zelvan
