#pragma once

#include "results/result_record.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <vector>

// The register's hash chain: each record carries a SHA-256 over its own
// fields and the hash of the record before it, so a record changed,
// removed or moved behind the program's back no longer fits the chain.
// One chain per register, in the order the register took its records.

// The hash the first record follows.
QString ChainStart();

// The record's fields as the chain hashes them: every field of the layout
// that wrote it, one "name=value" line each in column order (an absent
// value as the bare name), then its place in the chain. Texts keep every
// character, with backslash, CR and LF escaped so no value can pose as
// another line.
QByteArray CanonicalRecordText(const ResultRecord& record);

// SHA-256 over the previous hash and the canonical text, hex.
QString ChainHash(const QString& previousHash, const ResultRecord& record);

// What an audit found about one record.
struct AuditFinding {
    enum class Kind {
        Changed,    // its fields no longer give its hash
        Missing,    // a place in the chain with no record
        Reordered,  // it follows another record than the one before it
        Unchained,  // it carries no place in the chain (added past the program)
        NotChecked  // written by a later layout than this program knows
    };
    Kind What = Kind::Changed;
    qint64 Number = 0;    // the record's id; 0 for a missing one
    qint64 Sequence = 0;  // its place in the chain
    QString Text;         // in words, naming the record
};

// Walks the chain. The records are given in the order of their place in
// the chain (records without a place anywhere); Findings() after the last.
class ChainAudit {
public:
    void Add(const ResultRecord& record);
    std::vector<AuditFinding> Findings() const;
    qint64 Checked() const { return checked_; }

    // The chain's last place and its hash, as "PLACE:SHA256". Records taken
    // off the end leave a shorter chain that is whole in itself; only a
    // head noted outside the register (a logbook, another system) shows
    // them. Empty for a register with no chained record.
    QString Head() const;
    // The head noted before: a record missing at that place, or another
    // record there, is a finding.
    void ExpectHead(qint64 sequence, const QString& hash);

private:
    using Digest = std::array<unsigned char, 32>;
    struct Seen {
        qint64 Number, Sequence;
        Digest Previous, Hash;
    };
    std::vector<Seen> seen_;
    std::vector<AuditFinding> findings_;
    qint64 checked_ = 0;
    qint64 expectedHeadSequence_ = 0;
    QString expectedHeadHash_;
};
