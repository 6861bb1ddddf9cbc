/*
 * Formats results for output: a fixed-width summary table, CSV or a JSON array, as well as "name:
 * value" text, terminal-safe strings, checks of source files, a day filter and a CSV save.
 * ResultsWriter sends each piece to a callback and uses first_ to put the heading or the opening
 * bracket before the first record. Finish closes the list and resets the writer. The field columns
 * come from ResultFields and the register's own columns from LinkValues, so headings and values
 * are built from the same lists. VerifyResultFiles reads the two files a record names and compares
 * their SHA-256 with the record's.
 */
#include "results/result_text.h"

#include "files/atomic_save.h"
#include "files/regular_files.h"
#include "results/result_fields.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLocale>
#include <QTimeZone>
#include <ostream>

namespace {

// Quotes a cell only when it holds a comma, quote, CR or LF, and doubles every quote: a"b,c
// becomes "a""b,c".
QString CsvCell(QString text)
{
    if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n')) ||
        text.contains(QLatin1Char('\r'))) {
        text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        return QLatin1Char('"') + text + QLatin1Char('"');
    }
    return text;
}

// A value as text: numbers with a decimal point and every digit they hold.
QString ValueText(const ResultField& f, const QVariant& v)
{
    // A null value gives an empty cell, so in CSV a null looks the same as empty text.
    if (v.isNull())
        return {};
    switch (f.Type) {
    // The shortest text that reads back as the same double, for example 0.1 gives "0.1".
    case FieldType::Real: return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case FieldType::Boolean: return v.toBool() ? QStringLiteral("yes") : QStringLiteral("no");
    case FieldType::Integer: return QString::number(v.toLongLong());
    case FieldType::Text: return v.toString();
    }
    return {};
}

// The table shows one decimal: 12.345 is shown as "12.3".
QString Shown(double v) { return QString::asprintf("%.1f", v); }

}  // namespace

QString TerminalText(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        // Every character of category Other_Control is escaped, including tab and newline. ESC
        // becomes "\x1b" and a newline becomes "\x0a", so a sample ID cannot move the cursor or
        // start a terminal sequence.
        if (c.category() != QChar::Other_Control)
            shown += c;
        else if (c.unicode() < 0x100)
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += QStringLiteral("\\u{%1}").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return shown;
}

namespace {

// What the register gave the record besides its fields, under the column
// names the register keeps them in.
std::vector<std::pair<QString, QVariant>> LinkValues(const ResultRecord& r)
{
    const RegisterLink& l = r.Link;
    // Empty text, a sequence or layout of 0 or less, and an invalid insert time all become typed
    // null QVariants. JSON then writes null for them and CSV an empty cell.
    auto text = [](const QString& t) { return t.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(t); };
    return {{QStringLiteral("sequence"), l.Sequence > 0 ? QVariant(l.Sequence) : QVariant(QMetaType::fromType<qint64>())},
            {QStringLiteral("inserted_at"),
             l.InsertedAt.isValid() ? QVariant(RecordTimeText(l.InsertedAt)) : QVariant(QMetaType::fromType<QString>())},
            {QStringLiteral("layout"), l.Layout > 0 ? QVariant(l.Layout) : QVariant(QMetaType::fromType<int>())},
            {QStringLiteral("previous_hash"), text(l.PreviousHash)},
            {QStringLiteral("record_hash"), text(l.RecordHash)}};
}

QJsonValue JsonOf(const QVariant& v) { return v.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue::fromVariant(v); }

QString TableHeading()
{
    // A positive width right-aligns and a negative one left-aligns. Values longer than the width
    // are not cut, so a long sample ID pushes the later columns to the right.
    QString text = QStringLiteral("%1  %2  %3").arg(QStringLiteral("id"), 6).arg(QStringLiteral("recorded (UTC)"), -20)
                       .arg(QStringLiteral("sample ID"), -31);
    for (const char* nuclide : ResultNuclides)
        text += QStringLiteral("  %1").arg(QString::fromLatin1(nuclide) + QStringLiteral(" Bq/Kg"), 14);
    return text + QLatin1Char('\n');
}

QString TableLine(const ResultRecord& r)
{
    QString text = QStringLiteral("%1  %2  %3")
                       .arg(r.Number, 6)
                       .arg(r.RecordedAt.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), -20)
                       .arg(TerminalText(r.SampleId), -31);
    for (const ResultRow& row : r.Rows)
        text += QStringLiteral("  %1").arg(Shown(row.Activity), 14);
    if (r.Incomplete)
        text += QStringLiteral("  incomplete");
    return text + QLatin1Char('\n');
}

QString CsvHeading()
{
    QStringList header{QStringLiteral("id")};
    for (const ResultField& f : ResultFields())
        header << f.Name;
    // A default record is passed only for the column names, so the heading and CsvLine always take
    // the link columns from the same list in the same order.
    for (const auto& [name, value] : LinkValues({}))
        header << name;
    return header.join(QLatin1Char(',')) + QLatin1Char('\n');
}

QString CsvLine(const ResultRecord& r)
{
    QStringList cells{QString::number(r.Number)};
    for (const ResultField& f : ResultFields())
        cells << CsvCell(ValueText(f, f.Get(r)));
    for (const auto& [name, value] : LinkValues(r))
        cells << value.toString();
    return cells.join(QLatin1Char(',')) + QLatin1Char('\n');
}

}  // namespace

ResultsWriter::ResultsWriter(ListFormat format, std::function<void(const QByteArray&)> write)
    : format_(format), write_(std::move(write))
{
}

void ResultsWriter::Add(const ResultRecord& r)
{
    switch (format_) {
    // The heading goes out with the first record only, in the same piece.
    case ListFormat::Table: write_(((first_ ? TableHeading() : QString()) + TableLine(r)).toUtf8()); break;
    case ListFormat::Csv: write_(((first_ ? CsvHeading() : QString()) + CsvLine(r)).toUtf8()); break;
    case ListFormat::Json:
        // Two records come out as "[\n    {…},\n    {…}" and Finish adds "\n]\n". Each object is
        // compact and on one line.
        write_((first_ ? QByteArray("[\n    ") : QByteArray(",\n    ")) +
               QJsonDocument(ResultJson(r)).toJson(QJsonDocument::Compact));
        break;
    }
    first_ = false;
}

void ResultsWriter::Finish()
{
    switch (format_) {
    // If no record was added, first_ is still true, so an empty list still gets its heading, or
    // "[\n]\n" in JSON.
    case ListFormat::Table:
        if (first_)
            write_(TableHeading().toUtf8());
        break;
    case ListFormat::Csv:
        if (first_)
            write_(CsvHeading().toUtf8());
        break;
    case ListFormat::Json: write_(first_ ? QByteArray("[\n]\n") : QByteArray("\n]\n")); break;
    }
    // Resetting lets the same writer start another list.
    first_ = true;
}

namespace {

QByteArray Written(ListFormat format, const std::vector<ResultRecord>& records)
{
    QByteArray text;
    // Gathers every piece in memory for callers that need the whole text.
    ResultsWriter w(format, [&text](const QByteArray& piece) { text += piece; });
    for (const ResultRecord& r : records)
        w.Add(r);
    w.Finish();
    return text;
}

}  // namespace

QString ResultsCsv(const std::vector<ResultRecord>& records)
{
    return QString::fromUtf8(Written(ListFormat::Csv, records));
}

QJsonObject ResultJson(const ResultRecord& r)
{
    // QJsonObject keeps its keys sorted, so the written JSON lists "id" and the field names
    // alphabetically, not in field order.
    QJsonObject o{{QStringLiteral("id"), r.Number}};
    for (const ResultField& f : ResultFields())
        o[f.Name] = JsonOf(f.Get(r));
    for (const auto& [name, value] : LinkValues(r))
        o[name] = JsonOf(value);
    return o;
}

QString ResultText(const ResultRecord& r)
{
    QString text = QStringLiteral("id: %1\n").arg(r.Number);
    for (const ResultField& f : ResultFields())
        text += QStringLiteral("%1: %2\n").arg(f.Name, TerminalText(ValueText(f, f.Get(r))));
    for (const auto& [name, value] : LinkValues(r))
        text += QStringLiteral("%1: %2\n").arg(name, value.toString());
    return text;
}

std::vector<FileVerdict> VerifyResultFiles(const ResultRecord& r)
{
    std::vector<FileVerdict> verdicts;
    // Always gives two verdicts, sample first and then background.
    for (const auto& [role, path, sha] : {std::tuple{"sample", r.SamplePath, r.SampleSha256},
                                          std::tuple{"background", r.BackgroundPath, r.BackgroundSha256}}) {
        FileVerdict v;
        v.Role = QString::fromLatin1(role);
        v.Path = path;
        // Existence is checked before reading, so a missing file is reported as Missing. A read
        // that fails gives Unreadable, with ReadRegularFile's reason in Why.
        if (!QFileInfo::exists(path)) {
            v.Check = FileCheck::Missing;
        } else if (const std::optional<std::string> bytes = ReadRegularFile(path, &v.Why); !bytes) {
            v.Check = FileCheck::Unreadable;
        } else {
            // The digest of the file as it is now is compared as text with the one stored in the
            // record.
            v.Check = Sha256Hex(QByteArray::fromStdString(*bytes)) == sha ? FileCheck::Same : FileCheck::Changed;
        }
        verdicts.push_back(v);
    }
    return verdicts;
}

QString VerdictText(const FileVerdict& v)
{
    switch (v.Check) {
    case FileCheck::Same: return QStringLiteral("%1 %2: the same file").arg(v.Role, v.Path);
    case FileCheck::Changed:
        return QStringLiteral("%1 %2: CHANGED since the result (its SHA-256 differs)").arg(v.Role, v.Path);
    case FileCheck::Missing: return QStringLiteral("%1 %2: missing").arg(v.Role, v.Path);
    case FileCheck::Unreadable: return QStringLiteral("%1 %2: cannot be read (%3)").arg(v.Role, v.Path, v.Why);
    }
    return {};
}

ResultFilter DayFilter(const QString& sampleId, std::optional<QDate> from, std::optional<QDate> to)
{
    ResultFilter f;
    f.SampleId = sampleId.trimmed();
    // A missing or invalid date leaves that end unbounded. With from and to both set to day D, the
    // window runs from 00:00 UTC on D up to, but not including, 00:00 UTC on D+1.
    if (from && from->isValid())
        f.Since = QDateTime(*from, QTime(0, 0), QTimeZone::utc());
    if (to && to->isValid())
        f.Until = QDateTime(to->addDays(1), QTime(0, 0), QTimeZone::utc());
    return f;
}

bool SaveResultsCsv(const QString& path, const std::vector<ResultRecord>& records)
{
    // The whole CSV is built in memory first, then written in a single call.
    const QByteArray text = ResultsCsv(records).toUtf8();
    return SaveAtomically(path, [&text](std::ostream& out) { return bool(out.write(text.constData(), text.size())); });
}
