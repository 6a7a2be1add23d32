// The privacy notice: how Lumbrix treats the user's data, as fixed texts in a
// fixed-size sheet over the settings window. It reads no setting and does
// nothing but close.
#pragma once

#include <QDialog>

class PrivacyPolicyView : public QDialog {
    Q_OBJECT

public:
    explicit PrivacyPolicyView(QWidget *parent = nullptr);

    struct Section {
        QString heading;
        QString body;
    };
    // The notice's sections in their order, and its closing line.
    static QList<Section> sections();
    static QString effectiveLine();
};
