/*
 * Builds the one table that maps each ResultRecord member to a named column: its type, a
 * nullability flag, a getter that turns the member into a QVariant and a setter that writes a
 * QVariant back, along with the fixed UTC time text that both directions use. MakeFields pushes
 * the entries through small helper lambdas, so a column's position is the order of its push.
 * Entries added for later layouts carry Since 2 or 3, and the layout-3 ones are all nullable.
 * ResultFields builds the table once and returns the same vector after that.
 */
#include "results/result_fields.h"

#include <QTimeZone>

// Written and read by hand: QDateTime's formats cost more than the rest of
// a record, and a register of years is read whole by an audit.
QString RecordTimeText(const QDateTime& utc)
{
    // An invalid time gives an empty text rather than a malformed stamp, and the reader below
    // turns such a text back into an invalid QDateTime.
    if (!utc.isValid())
        return {};
    // Converting first makes the text UTC whatever zone the value carries, which the trailing Z
    // states.
    const QDateTime t = utc.toUTC();
    const QDate d = t.date();
    const QTime h = t.time();
    // Fixed widths keep every text at 24 characters for years 0 to 9999, so the texts sort as the
    // times do; 9:05:41 and 7 ms give "09:05:41.007".
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", d.year(), d.month(), d.day(), h.hour(), h.minute(),
                             h.second(), h.msec());
}

// Accepts only the exact shape RecordTimeText writes; anything else, such as a text ending in an
// offset instead of Z, gives an invalid QDateTime.
QDateTime RecordTimeFromText(const QString& text)
{
    // yyyy-MM-ddTHH:mm:ss.zzzZ
    if (text.size() != 24 || text[4] != u'-' || text[7] != u'-' || text[10] != u'T' || text[13] != u':' ||
        text[16] != u':' || text[19] != u'.' || text[23] != u'Z')
        return {};
    // Reads `count` digits starting at `from`; a non-digit yields -1, which no QDate or QTime
    // accepts, so the validity check below catches it without a separate flag.
    auto number = [&text](int from, int count) {
        int n = 0;
        for (int i = from; i < from + count; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9')
                return -1;
            n = n * 10 + (c - u'0');
        }
        return n;
    };
    // Positions: year 0-3, month 5-6, day 8-9, hour 11-12, minute 14-15, second 17-18,
    // milliseconds 20-22.
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    const QTime time(number(11, 2), number(14, 2), number(17, 2), number(20, 3));
    // Catches both non-digits and impossible values such as month 13 or hour 24.
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, QTimeZone::utc());
}

namespace {

// An absent optional becomes a null QVariant that still carries T's type, so readers of the value
// see a typed NULL rather than an invalid variant.
template <typename T>
QVariant Optional(const std::optional<T>& v)
{
    return v ? QVariant::fromValue(*v) : QVariant(QMetaType::fromType<T>());
}

template <typename T>
std::optional<T> OptionalOf(const QVariant& v)
{
    // A null variant, as a NULL column reads, becomes absent; any other value is converted to T.
    if (v.isNull())
        return std::nullopt;
    return v.value<T>();
}

std::vector<ResultField> MakeFields()
{
    using R = ResultRecord;
    std::vector<ResultField> f;
    // Adds a text column bound to a QString member through a pointer-to-member; `nullable` sets
    // both the column flag and how an empty string is written.
    auto text = [&f](const char* name, QString R::*member, bool nullable = false) {
        f.push_back({QString::fromLatin1(name), FieldType::Text, nullable,
                     [member, nullable](const R& r) {
                         // An empty text is NULL only where NULL means "none":
                         // the driver binds a null QString as NULL, which a
                         // required column refuses.
                         const QString& v = r.*member;
                         // Example: an empty Replaces (nullable) is written as NULL, an empty
                         // SampleComment (required) as ""; on reading, toString gives "" for both,
                         // so either member comes back empty.
                         if (v.isEmpty())
                             return nullable ? QVariant(QMetaType::fromType<QString>()) : QVariant(QStringLiteral(""));
                         return QVariant(v);
                     },
                     [member](R& r, const QVariant& v) { r.*member = v.toString(); }});
    };
    auto real = [&f](const char* name, double R::*member) {
        f.push_back({QString::fromLatin1(name), FieldType::Real, false, [member](const R& r) { return QVariant(r.*member); },
                     [member](R& r, const QVariant& v) { r.*member = v.toDouble(); }});
    };
    // Takes an accessor returning a reference instead of a member pointer, so it can reach into
    // the Windows array; one accessor serves both get and set.
    auto integer = [&f](const QString& name, std::function<qint64&(R&)> at) {
        // The accessor needs a non-const record, and the getter only reads through it.
        f.push_back({name, FieldType::Integer, false, [at](const R& r) { return QVariant(at(const_cast<R&>(r))); },
                     [at](R& r, const QVariant& v) { at(r) = v.toLongLong(); }});
    };

    text("uuid", &R::Uuid);
    // Stored as the fixed 24-character UTC text, with invalid times written as an empty text.
    f.push_back({QStringLiteral("recorded_at"), FieldType::Text, false,
                 [](const R& r) { return QVariant(RecordTimeText(r.RecordedAt)); },
                 [](R& r, const QVariant& v) { r.RecordedAt = RecordTimeFromText(v.toString()); }});
    text("operator", &R::Operator);
    text("host", &R::Host);
    text("program", &R::Program);
    text("program_version", &R::ProgramVersion);
    text("origin", &R::Origin);
    text("replaces", &R::Replaces, true);
    text("sample_path", &R::SamplePath);
    text("sample_sha256", &R::SampleSha256);
    text("sample_id", &R::SampleId);
    text("sample_comment", &R::SampleComment);
    text("acquired_at", &R::AcquiredAt, true);
    real("sample_live_time_s", &R::SampleLiveSeconds);
    real("sample_real_time_s", &R::SampleRealSeconds);
    // Channels is an int in the record but is widened to qint64 like the other Integer columns,
    // and narrowed again by toInt when read.
    f.push_back({QStringLiteral("channels"), FieldType::Integer, false,
                 [](const R& r) { return QVariant(qint64(r.Channels)); },
                 [](R& r, const QVariant& v) { r.Channels = v.toInt(); }});
    text("background_path", &R::BackgroundPath);
    text("background_sha256", &R::BackgroundSha256);
    real("background_real_time_s", &R::BackgroundRealSeconds);
    f.push_back({QStringLiteral("calibrated"), FieldType::Boolean, false,
                 [](const R& r) { return QVariant(r.Calibrated); },
                 [](R& r, const QVariant& v) { r.Calibrated = v.toBool(); }});
    real("calibration_gain", &R::CalibrationGain);
    real("calibration_offset", &R::CalibrationOffset);
    text("calibration_unit", &R::CalibrationUnit);
    f.push_back({QStringLiteral("factor_set"), FieldType::Integer, false,
                 [](const R& r) { return QVariant(qint64(r.FactorSet)); },
                 [](R& r, const QVariant& v) { r.FactorSet = v.toInt(); }});

    // The windows by ROI: 0 K-40, 1 Cs-All, 2 Cs-134.
    const std::array<QString, 3> windows{QStringLiteral("k40"), QStringLiteral("cs_all"), QStringLiteral("cs134")};
    // Four columns per window, prefixed by its name; for window 0 they are "k40_window_low",
    // "k40_window_high", "k40_window_gross" and "k40_window_net".
    for (size_t w = 0; w < windows.size(); ++w) {
        const QString p = windows[w] + QStringLiteral("_window_");
        f.push_back({p + QStringLiteral("low"), FieldType::Integer, false,
                     [w](const R& r) { return QVariant(qint64(r.Windows[w].LowCh)); },
                     [w](R& r, const QVariant& v) { r.Windows[w].LowCh = v.toInt(); }});
        f.push_back({p + QStringLiteral("high"), FieldType::Integer, false,
                     [w](const R& r) { return QVariant(qint64(r.Windows[w].HighCh)); },
                     [w](R& r, const QVariant& v) { r.Windows[w].HighCh = v.toInt(); }});
        // The sums are qint64 members, so they go through the reference accessor; the bounds above
        // are ints and need their own conversions.
        integer(p + QStringLiteral("gross"), [w](R& r) -> qint64& { return r.Windows[w].GrossSum; });
        integer(p + QStringLiteral("net"), [w](R& r) -> qint64& { return r.Windows[w].NetSum; });
    }

    // The rows in the table's order.
    const std::array<QString, 4> rows{QStringLiteral("cs_all"), QStringLiteral("cs134"), QStringLiteral("cs137"),
                                      QStringLiteral("k40")};
    // The row order (Cs-All, Cs-134, Cs-137, K-40) differs from the window order above; i is the
    // Rows index, so these names must stay in this order.
    for (size_t i = 0; i < rows.size(); ++i) {
        const QString& p = rows[i];
        f.push_back({p + QStringLiteral("_activity"), FieldType::Real, false,
                     [i](const R& r) { return QVariant(r.Rows[i].Activity); },
                     [i](R& r, const QVariant& v) { r.Rows[i].Activity = v.toDouble(); }});
        f.push_back({p + QStringLiteral("_uncertainty"), FieldType::Real, false,
                     [i](const R& r) { return QVariant(r.Rows[i].Uncertainty); },
                     [i](R& r, const QVariant& v) { r.Rows[i].Uncertainty = v.toDouble(); }});
        // The two limits and the below-limit flag are nullable because TakeRows leaves them unset
        // when no limits are given.
        f.push_back({p + QStringLiteral("_decision_threshold"), FieldType::Real, true,
                     [i](const R& r) { return Optional(r.Rows[i].DecisionThreshold); },
                     [i](R& r, const QVariant& v) { r.Rows[i].DecisionThreshold = OptionalOf<double>(v); }});
        f.push_back({p + QStringLiteral("_detection_limit"), FieldType::Real, true,
                     [i](const R& r) { return Optional(r.Rows[i].DetectionLimit); },
                     [i](R& r, const QVariant& v) { r.Rows[i].DetectionLimit = OptionalOf<double>(v); }});
        f.push_back({p + QStringLiteral("_below_detection_limit"), FieldType::Boolean, true,
                     [i](const R& r) { return Optional(r.Rows[i].BelowDetectionLimit); },
                     [i](R& r, const QVariant& v) { r.Rows[i].BelowDetectionLimit = OptionalOf<bool>(v); }});
    }

    // Layout 2: monitoring.
    f.push_back({QStringLiteral("incomplete"), FieldType::Boolean, false,
                 [](const R& r) { return QVariant(r.Incomplete); },
                 [](R& r, const QVariant& v) { r.Incomplete = v.toBool(); }, 2});
    // Incomplete above passes Since 2 as the aggregate's last member; text() has no such
    // parameter, so the note's Since is set on the entry it just pushed.
    text("note", &R::Note, true);
    f.back().Since = 2;

    // Layout 3: what the result was worked out with and, for monitoring,
    // what it was judged against; absent in records made before.
    auto later = [&f](ResultField field) {
        field.Nullable = true;
        field.Since = 3;
        f.push_back(std::move(field));
    };
    auto factor = [&](const char* name, std::optional<double> R::*member) {
        later({QString::fromLatin1(name), FieldType::Real, true, [member](const R& r) { return Optional(r.*member); },
               [member](R& r, const QVariant& v) { r.*member = OptionalOf<double>(v); }});
    };
    factor("factor_cs_all", &R::FactorCsAll);
    factor("factor_cs134", &R::FactorCs134);
    factor("factor_k40", &R::FactorK40);
    // Same pattern as the note: text() pushes with Since 1, and the line after raises it to 3.
    text("analyser_serial", &R::AnalyserSerial, true);
    f.back().Since = 3;
    auto time = [&](const char* name, QDateTime R::*member) {
        later({QString::fromLatin1(name), FieldType::Text, true,
               [member](const R& r) {
                   // An invalid time, as in a record without an interval, is written as a typed
                   // NULL text rather than RecordTimeText's empty string.
                   return (r.*member).isValid() ? QVariant(RecordTimeText(r.*member))
                                                : QVariant(QMetaType::fromType<QString>());
               },
               [member](R& r, const QVariant& v) {
                   // NULL reads back as an invalid QDateTime; a non-null text that does not parse
                   // also gives an invalid one.
                   r.*member = v.isNull() ? QDateTime() : RecordTimeFromText(v.toString());
               }});
    };
    time("interval_start", &R::IntervalStart);
    time("interval_end", &R::IntervalEnd);
    // Two columns per row, "<row>_limit" and "<row>_verdict", for example "cs137_limit" and
    // "cs137_verdict".
    for (size_t i = 0; i < rows.size(); ++i) {
        later({rows[i] + QStringLiteral("_limit"), FieldType::Real, true,
               [i](const R& r) { return Optional(r.Limits[i]); },
               [i](R& r, const QVariant& v) { r.Limits[i] = OptionalOf<double>(v); }});
        later({rows[i] + QStringLiteral("_verdict"), FieldType::Text, true,
               [i](const R& r) {
                   // An empty verdict is stored as NULL; reading NULL back gives the empty string
                   // again.
                   return r.Verdicts[i].isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(r.Verdicts[i]);
               },
               [i](R& r, const QVariant& v) { r.Verdicts[i] = v.toString(); }});
    }
    return f;
}

}  // namespace

const std::vector<ResultField>& ResultFields()
{
    // A function-local static is initialised once, on the first call, and C++11 makes that
    // initialisation thread-safe; every later call returns the same vector.
    static const std::vector<ResultField> fields = MakeFields();
    return fields;
}
