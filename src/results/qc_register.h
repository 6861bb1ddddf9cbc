#pragma once

#include "results/register_location.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

// The check-source measurements of the control charts, kept in the results
// register in a table of their own (qc_checks) with the same tamper
// evidence as the results: rows are appended, never changed (the database
// refuses updates and removals), and each is chained to the one before by
// a SHA-256 over the previous hash and its own fields, so a change made
// behind the program's back breaks the chain where it was made.

struct QcCheck {
    qint64 Sequence = 0;   // given by the register: 1, 2, 3, ...
    QString Uuid;
    QDateTime RecordedAt;  // UTC
    QString Operator, Host, Program;
    QString SamplePath, SampleSha256;
    QString AcquiredAt;    // as the spectrum's header states it; empty without
    double RealSeconds = 0;
    // The check source's Cs-137 peak.
    double Centroid = 0, CentroidU = 0;
    double Fwhm = 0, FwhmU = 0;
    double Rate = 0, RateU = 0;
    QString PreviousHash, RecordHash;
    bool operator==(const QcCheck&) const = default;
};

// SHA-256 over the previous hash and the check's fields, hex.
QString QcChainHash(const QString& previousHash, const QcCheck& check);

// Where the chain is broken, in words; empty when every check holds.
QString QcChainProblem(const std::vector<QcCheck>& checks);

class QcRegister {
public:
    explicit QcRegister(RegisterLocation location);
    ~QcRegister();
    QcRegister(const QcRegister&) = delete;
    QcRegister& operator=(const QcRegister&) = delete;

    const QString& Error() const { return error_; }
    // Appends the check (its table made on first use), gives it its place
    // in the chain and its hash.
    bool Add(QcCheck& check);
    // Every check in the order of the chain; nothing (with Error()) when
    // the register cannot be read. No table yet is no checks.
    std::optional<std::vector<QcCheck>> List();

private:
    bool Open(bool readOnly);
    bool MakeTable();
    bool Fail(const QString& what);
    RegisterLocation location_;
    QString connection_;
    QString table_;
    QString error_;
};
