/*
 * Builds the text each result record is hashed over and chains the records by SHA-256, each hash
 * taken over the previous hash and that text. ChainAudit is fed the records one by one in chain
 * order through Add, which checks each record's own hash and keeps its place, its previous hash
 * and its hash. Findings then walks those kept links for gaps, broken links and falling record
 * numbers, and compares the last place with a head noted through ExpectHead. ExpectHead has to be
 * called before Findings for that head to be checked.
 */
#include "results/result_chain.h"

#include "results/result_fields.h"
#include "results/results_register.h"

#include <QCryptographicHash>
#include <algorithm>
#include <charconv>
#include <unordered_map>

namespace {

// Appends a value as the chain writes it. Numbers in the shortest text that
// reads back as the same number, the same on every platform (std::to_chars).
void AppendValue(QByteArray& text, FieldType type, const QVariant& v)
{
    // 32 bytes hold the shortest form of any double and any 64-bit integer, so std::to_chars
    // cannot run out of room here.
    char digits[32];
    switch (type) {
    case FieldType::Real: {
        // -0 is 0: SQLite keeps an integral REAL as an integer, without its sign.
        const double d = v.toDouble() == 0 ? 0.0 : v.toDouble();
        const auto end = std::to_chars(digits, digits + sizeof digits, d).ptr;
        text.append(digits, end - digits);
        return;
    }
    case FieldType::Integer: {
        const auto end = std::to_chars(digits, digits + sizeof digits, v.toLongLong()).ptr;
        text.append(digits, end - digits);
        return;
    }
    case FieldType::Boolean: text += v.toBool() ? '1' : '0'; return;
    case FieldType::Text:
        // UTF-8 bytes of non-ASCII characters are all 0x80 or above and never match these three,
        // so only real backslashes and line breaks are escaped; "a\nb" is written as a, backslash,
        // n, b, and cannot start a line of its own.
        for (const char c : v.toString().toUtf8()) {
            if (c == '\\')
                text += "\\\\";
            else if (c == '\n')
                text += "\\n";
            else if (c == '\r')
                text += "\\r";
            else
                text += c;
        }
        return;
    }
}

}  // namespace

// 64 hex digits, the same length as every chain hash, so the first record's previous hash has the
// same form as any other.
QString ChainStart()
{
    return QString(64, QLatin1Char('0'));
}

QByteArray CanonicalRecordText(const ResultRecord& r)
{
    // The names are made once and kept in ResultFields() order, so names[i] belongs to fields[i]
    // in the loop below.
    static const std::vector<QByteArray> names = [] {
        std::vector<QByteArray> n;
        for (const ResultField& f : ResultFields())
            n.push_back(f.Name.toUtf8());
        return n;
    }();
    QByteArray text;
    text.reserve(4096);
    const auto& fields = ResultFields();
    for (size_t i = 0; i < fields.size(); ++i) {
        const ResultField& f = fields[i];
        // A field whose Since is later than the layout that wrote the record is left out, so
        // adding columns later does not change the hash of older records.
        if (f.Since > r.Link.Layout)
            continue;
        text += names[i];
        const QVariant v = f.Get(r);
        // An absent value is written as the bare name and empty text as "name=", so the two hash
        // differently.
        if (!v.isNull()) {
            text += '=';
            AppendValue(text, f.Type, v);
        }
        text += '\n';
    }
    // The place in the chain is part of the hashed text, so a record moved to another sequence no
    // longer matches its hash.
    text += "sequence=" + QByteArray::number(r.Link.Sequence) + '\n';
    text += r.Link.InsertedAt.isValid() ? "inserted_at=" + RecordTimeText(r.Link.InsertedAt).toLatin1() + '\n'
                                        : QByteArray("inserted_at\n");
    text += "layout=" + QByteArray::number(r.Link.Layout) + '\n';
    return text;
}

QString ChainHash(const QString& previousHash, const ResultRecord& r)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    // Hashed as previous hash, a newline, then the canonical text; changing either gives another
    // hash.
    h.addData(previousHash.toLatin1());
    h.addData(QByteArrayView("\n"));
    h.addData(CanonicalRecordText(r));
    return QString::fromLatin1(h.result().toHex());
}

namespace {

QString HexOf(const std::array<unsigned char, 32>& digest)
{
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest.data()), qsizetype(digest.size())).toHex());
}

}  // namespace

void ChainAudit::Add(const ResultRecord& r)
{
    // Named only when there is something to say.
    const auto name = [&r] {
        return QStringLiteral("record %1 (%2, sample \"%3\")").arg(r.Number).arg(RecordTimeText(r.RecordedAt), r.SampleId);
    };
    using K = AuditFinding::Kind;
    // An unchained record is only reported: it is not counted in checked_ and not kept in seen_,
    // so the order walk in Findings never sees it.
    if (r.Link.Sequence <= 0 || r.Link.RecordHash.isEmpty()) {
        findings_.push_back({K::Unchained, r.Number, 0, name() + QStringLiteral(": not in the chain (added past the program)")});
        return;
    }
    ++checked_;
    // Decodes a hex hash to 32 bytes; any bytes past 32 are cut off and any missing ones stay
    // zero.
    auto digest = [](const QString& hex) {
        Digest d{};
        const QByteArray raw = QByteArray::fromHex(hex.toLatin1());
        std::copy_n(raw.constData(), std::min<qsizetype>(raw.size(), qsizetype(d.size())), d.begin());
        return d;
    };
    // A record from a later layout is not hashed, but it is still kept in seen_ below, so its
    // place and links are still checked.
    if (r.Link.Layout > RegisterSchemaVersion)
        findings_.push_back({K::NotChecked, r.Number, r.Link.Sequence,
                             name() + QStringLiteral(": written by a later layout (%1); not checked by this program")
                                        .arg(r.Link.Layout)});
    else if (ChainHash(r.Link.PreviousHash, r) != r.Link.RecordHash)
        findings_.push_back({K::Changed, r.Number, r.Link.Sequence,
                             name() + QStringLiteral(": CHANGED since it was recorded (its fields no longer give "
                                                   "its hash)")});
    // Every chained record is kept, changed ones included, so a changed record still counts as the
    // link for the record after it.
    seen_.push_back({r.Number, r.Link.Sequence, digest(r.Link.PreviousHash), digest(r.Link.RecordHash)});
}

std::vector<AuditFinding> ChainAudit::Findings() const
{
    using K = AuditFinding::Kind;
    std::vector<AuditFinding> found = findings_;
    // Used only to name the record a misplaced one followed; with duplicate hashes, emplace keeps
    // the first one seen.
    std::unordered_map<std::string, const Seen*> byHash;
    auto key = [](const Digest& d) { return std::string(reinterpret_cast<const char*>(d.data()), d.size()); };
    for (const Seen& s : seen_)
        byHash.emplace(key(s.Hash), &s);
    Digest start{};
    // The place the next record should have; this relies on Add having been called in chain order.
    qint64 expected = 1;
    const Seen* before = nullptr;
    for (const Seen& s : seen_) {
        // For example, with expected 3 and a record at place 6, this reports "places 3 to 5"
        // missing.
        if (s.Sequence > expected) {
            found.push_back({K::Missing, 0, expected,
                             s.Sequence == expected + 1
                                 ? QStringLiteral("place %1 in the chain: MISSING (removed past the program)")
                                       .arg(expected)
                                 : QStringLiteral("places %1 to %2 in the chain: MISSING (removed past the program)")
                                       .arg(expected)
                                       .arg(s.Sequence - 1)});
        }
        // A record must follow the one just before it in place, or the chain start when there is
        // none; place 1 always follows the start.
        const Digest& follows = before && s.Sequence == before->Sequence + 1 ? before->Hash : start;
        const bool linked = s.Sequence == 1 ? s.Previous == start
                                            : (before && s.Sequence == before->Sequence + 1 && s.Previous == follows);
        // After a gap, the record it followed is among the missing ones, so a broken link there is
        // put down to the gap and not reported twice.
        const bool gapExplains = s.Sequence > expected;
        if (!linked && !gapExplains) {
            const auto it = byHash.find(key(s.Previous));
            const QString after = it != byHash.end()
                                      ? QStringLiteral("it was recorded after record %1").arg(it->second->Number)
                                      : QStringLiteral("the record it followed is not there");
            found.push_back({K::Reordered, s.Number, s.Sequence,
                             QStringLiteral("record %1: OUT OF ORDER at place %2 in the chain (%3)")
                                 .arg(s.Number)
                                 .arg(s.Sequence)
                                 .arg(after)});
        } else if (before && s.Number < before->Number) {
            found.push_back({K::Reordered, s.Number, s.Sequence,
                             QStringLiteral("record %1: OUT OF ORDER (numbered below record %2 before it in the "
                                            "chain)")
                                 .arg(s.Number)
                                 .arg(before->Number)});
        }
        expected = s.Sequence + 1;
        before = &s;
    }
    if (expectedHeadSequence_ > 0) {
        const auto at = std::find_if(seen_.begin(), seen_.end(),
                                     [this](const Seen& s) { return s.Sequence == expectedHeadSequence_; });
        // This reports only places beyond the last one seen. For example, a chain ending at 7 with
        // a noted head of 9 gives "places 8 to 9". A noted place inside a gap has already been
        // reported.
        if (at == seen_.end() && expectedHeadSequence_ >= expected) {
            const QString places = expected == expectedHeadSequence_
                                       ? QStringLiteral("place %1").arg(expected)
                                       : QStringLiteral("places %1 to %2").arg(expected).arg(expectedHeadSequence_);
            found.push_back({K::Missing, 0, expectedHeadSequence_,
                             places + QStringLiteral(" in the chain: MISSING (place %1 was noted as the head; removed "
                                                     "from the end past the program)")
                                          .arg(expectedHeadSequence_)});
        }
        else if (at != seen_.end() && HexOf(at->Hash).compare(expectedHeadHash_, Qt::CaseInsensitive) != 0)
            found.push_back({K::Changed, at->Number, expectedHeadSequence_,
                             QStringLiteral("record %1 at place %2: NOT the record noted as the head there (its hash "
                                            "differs)")
                                 .arg(at->Number)
                                 .arg(expectedHeadSequence_)});
    }
    // The stable sort keeps findings with the same place in the order they were made; unchained
    // records have place 0 and so come first.
    std::stable_sort(found.begin(), found.end(), [](const AuditFinding& a, const AuditFinding& b) {
        return a.Sequence < b.Sequence;
    });
    return found;
}

QString ChainAudit::Head() const
{
    // The highest place is taken, not the last record added.
    const auto last = std::max_element(seen_.begin(), seen_.end(),
                                       [](const Seen& a, const Seen& b) { return a.Sequence < b.Sequence; });
    if (last == seen_.end())
        return {};
    return QStringLiteral("%1:%2").arg(last->Sequence).arg(HexOf(last->Hash));
}

// Only stored here; Findings compares it with the chain.
void ChainAudit::ExpectHead(qint64 sequence, const QString& hash)
{
    expectedHeadSequence_ = sequence;
    expectedHeadHash_ = hash;
}
