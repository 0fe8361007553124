#include "core/formats/report_engine.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include "core/base/error.h"

namespace zelvan {

ReportTemplate ReportTemplate::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw ZelvanError(QStringLiteral("Не знайдено шаблон звіту \"%1\"; звіт не можна показати.")
                              .arg(QDir::toNativeSeparators(path)));
    }
    return parse(file.readAll(), path);
}

ReportTemplate ReportTemplate::parse(const QByteArray& xml, const QString& fileName) {
    ReportTemplate report;
    QXmlStreamReader reader(xml);
    bool inReport = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement()) continue;
        const QStringView element = reader.name();
        if (element == u"report") {
            inReport = true;
            report.title = reader.attributes().value(QLatin1String("title")).toString();
            const QStringView orientation = reader.attributes().value(QLatin1String("orientation"));
            if (orientation == u"landscape")
                report.orientation = ReportOrientation::Landscape;
            else if (orientation == u"portrait")
                report.orientation = ReportOrientation::Portrait;
        } else if (element == u"band" && inReport) {
            report.bands.push_back(
                {reader.attributes().value(QLatin1String("type")).toString(), {}});
        } else if (element == u"memo" && inReport && !report.bands.empty()) {
            ReportMemo memo;
            const QXmlStreamAttributes attributes = reader.attributes();
            memo.name = attributes.value(QLatin1String("name")).toString();
            memo.width = attributes.value(QLatin1String("width")).toInt();
            memo.bold = attributes.value(QLatin1String("bold")) == u"1";
            memo.centre = attributes.value(QLatin1String("align")) == u"center";
            memo.right = attributes.value(QLatin1String("align")) == u"right";
            memo.text = reader.readElementText();
            report.bands.back().memos.push_back(std::move(memo));
        }
    }
    if (reader.hasError() || !inReport || report.bands.empty()) {
        throw ZelvanError(
            QStringLiteral("Файл \"%1\" не є шаблоном звіту%2; звіт не можна показати.")
                .arg(QDir::toNativeSeparators(fileName), reader.hasError()
                                                             ? QStringLiteral(" (%1, рядок %2)")
                                                                   .arg(reader.errorString())
                                                                   .arg(reader.lineNumber())
                                                             : QString()));
    }
    return report;
}

namespace {

const QRegularExpression kVariable(QStringLiteral(R"(\[([A-Za-z_][A-Za-z0-9_]*)\])"));

RenderedRow renderBand(const ReportBand& band, int record, const ReportCallbacks& callbacks) {
    RenderedRow row{band.type, {}};
    for (const ReportMemo& memo : band.memos) {
        QString text;
        qsizetype last = 0;
        for (auto it = kVariable.globalMatch(memo.text); it.hasNext();) {
            const auto match = it.next();
            text += memo.text.mid(last, match.capturedStart() - last);
            std::optional<QString> value;
            if (callbacks.getValue) value = callbacks.getValue(match.captured(1), record);
            text += value ? *value : match.captured(0);
            last = match.capturedEnd();
        }
        text += memo.text.mid(last);
        QStringList added;
        if (callbacks.beforePrint && !callbacks.beforePrint(memo.name, added)) continue;
        for (const QString& line : added)
            text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + line;
        row.memos.push_back({memo.name, text, memo.width, memo.bold, memo.centre, memo.right});
    }
    return row;
}

}  // namespace

RenderedReport renderReport(const ReportTemplate& report, int records,
                            const ReportCallbacks& callbacks) {
    RenderedReport rendered;
    rendered.title = report.title;
    rendered.orientation = report.orientation;
    for (const QString& type :
         {QStringLiteral("title"), QStringLiteral("pageHeader"), QStringLiteral("header"),
          QStringLiteral("data"), QStringLiteral("summary"), QStringLiteral("pageFooter")}) {
        for (const ReportBand& band : report.bands) {
            if (band.type != type) continue;
            if (type == QStringLiteral("data")) {
                for (int r = 0; r < records; ++r)
                    rendered.rows.push_back(renderBand(band, r, callbacks));
            } else {
                rendered.rows.push_back(renderBand(band, 0, callbacks));
            }
        }
    }
    return rendered;
}

QString RenderedReport::plainText() const {
    QStringList lines;
    for (const RenderedRow& row : rows) {
        QStringList texts;
        const bool tabular =
            row.bandType == QStringLiteral("header") || row.bandType == QStringLiteral("data");
        for (const RenderedMemo& memo : row.memos)
            if (tabular || !memo.text.isEmpty())
                texts << QString(memo.text).replace(u'\n', QStringLiteral(" / "));
        lines << texts.join(QStringLiteral(" | "));
    }
    return lines.join(u'\n');
}

namespace {

// The selection's classifiers: each a caption (hidden when no code is chosen) and its
// value; the expense code under the caption given.
QByteArray classifierMemos(const QByteArray& expenseCaption) {
    return R"(    <memo name="MemoKlasifik">)" + expenseCaption + R"(</memo>
    <memo name="meKlasifik"></memo>
    <memo name="MemoFond">Вид фонду:</memo>
    <memo name="meFond"></memo>
    <memo name="MemoZamov">Вид замовлення:</memo>
    <memo name="meZamov"></memo>
    <memo name="MemoKosht">Вид коштів:</memo>
    <memo name="meKosht"></memo>
)";
}

// A report of the program's own: the title band's memos after its heading, the page
// header's after its title, the column headings and the record's cells, the summary; the
// page header ends with the classifiers, and every page with the date and its number.
QByteArray programReport(const QByteArray& title, const QByteArray& heading,
                         const QByteArray& titleMemos, const QByteArray& pageHeaderMemos,
                         const QByteArray& columns, const QByteArray& record,
                         const QByteArray& summary) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<report title=")" +
           title + R"(" orientation="landscape">
  <band type="title">
    <memo name="meHead" bold="1" align="center">)" +
           heading + R"(</memo>
)" + titleMemos +
           classifierMemos("Код класифікації видатків:") + R"(  </band>
  <band type="pageHeader">
    <memo name="phTitle" bold="1">)" +
           title + R"(.</memo>
)" + pageHeaderMemos +
           classifierMemos("КЕКВ:") + R"(  </band>
  <band type="header">
)" + columns +
           R"(  </band>
  <band type="data">
)" + record +
           R"(  </band>
  <band type="summary">
    <memo name="meSummary">)" +
           summary + R"(</memo>
  </band>
  <band type="pageFooter">
    <memo name="fDate">Надруковано: [DATE]</memo>
    <memo name="fPage" align="right">Аркуш [PAGE] з [PAGES]</memo>
  </band>
</report>
)";
}

}  // namespace

QByteArray defaultOneFormTemplate() {
    return programReport(
        "Протокол контролю форми", "ПРОТОКОЛ КОНТРОЛЮ ФОРМИ ЗВІТНОСТІ",
        R"(    <memo name="meObj">Організація:</memo>
    <memo name="meKod">Код за ЄДРПОУ:</memo>
    <memo name="meDate">Звітний період:</memo>
    <memo name="meForm">Форма:</memo>
    <memo name="meZvitn">Вид звітності:</memo>
)",
        R"(    <memo name="meForm">Форма:</memo>
    <memo name="meObj">Організація:</memo>
    <memo name="meDate">Звітний період:</memo>
)",
        R"(    <memo name="hCell" width="22" bold="1" align="center">Клітинка</memo>
    <memo name="hStored" width="12" bold="1" align="center">Введене значення</memo>
    <memo name="hFormula" width="24" bold="1" align="center">Контрольне співвідношення</memo>
    <memo name="hExpression" width="30" bold="1" align="center">Розрахунок</memo>
    <memo name="hComputed" width="12" bold="1" align="center">Розраховане значення</memo>
)",
        R"(    <memo name="dCell" width="22">[ZNACHENIE]</memo>
    <memo name="dStored" width="12" align="center">[REZULT1]</memo>
    <memo name="dFormula" width="24">[FORM_INT]</memo>
    <memo name="dExpression" width="30">[ZNACHENIE2]</memo>
    <memo name="dComputed" width="12" align="center">[REZULT2]</memo>
)",
        "Виправте значення у вказаних клітинках, збережіть форму та повторіть контроль.");
}

QByteArray defaultCrossFormTemplate() {
    return programReport(
        "Протокол міжформового контролю", "ПРОТОКОЛ МІЖФОРМОВОГО КОНТРОЛЮ",
        R"(    <memo name="meObj">Організація:</memo>
    <memo name="meKod">Код за ЄДРПОУ:</memo>
    <memo name="meDate">Звітний період:</memo>
    <memo name="meZvitn">Вид звітності:</memo>
)",
        R"(    <memo name="meObj">Організація:</memo>
    <memo name="meDate">Звітний період:</memo>
)",
        R"(    <memo name="hForm" width="10" bold="1" align="center">Форма контролю</memo>
    <memo name="hLeft" width="20" bold="1" align="center">Ліва частина</memo>
    <memo name="hRight" width="20" bold="1" align="center">Права частина</memo>
    <memo name="hLeftValue" width="10" bold="1" align="center">Значення лівої частини</memo>
    <memo name="hRightValue" width="10" bold="1" align="center">Значення правої частини</memo>
    <memo name="hLeftExpression" width="16" bold="1" align="center">Розрахунок лівої частини</memo>
    <memo name="hRightExpression" width="16" bold="1" align="center">Розрахунок правої частини</memo>
)",
        R"(    <memo name="dForm" width="10" align="center">[NOMER]</memo>
    <memo name="dLeft" width="20">[FORMULA1]</memo>
    <memo name="dRight" width="20">[FORMULA2]</memo>
    <memo name="dLeftValue" width="10" align="center">[REZ1]</memo>
    <memo name="dRightValue" width="10" align="center">[REZ2]</memo>
    <memo name="dLeftExpression" width="16">[FORM1]</memo>
    <memo name="dRightExpression" width="16">[FORM2]</memo>
)",
        "Перевірте значення форм, що входять до відхилених співвідношень.");
}

}  // namespace zelvan
