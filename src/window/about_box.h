#pragma once

#include <QDialog>

// The About box: program name, version and the maker's notice.
class TMcaAbout : public QDialog {
    Q_OBJECT
public:
    explicit TMcaAbout(QWidget* parent);
};
