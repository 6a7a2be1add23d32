// One automatic rule in the settings window: a disclosure group whose label
// holds the rule's switch and name and whose content holds its other fields.
// The editor is kept while its rule exists, so that typing keeps the focus; a
// text is handed on when its editing finishes, not with every key, since the
// rules run after every batch of recognised text and a half-typed text would
// match far more than meant.
#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

#include "core/automation_rule.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;

class RuleEditor : public QWidget {
    Q_OBJECT

public:
    using Edit = std::function<void(AutomationRule &)>;

    explicit RuleEditor(QWidget *parent = nullptr);

    // Shows the rule's values and the project names, without signalling. A
    // text field that has the focus keeps what is being typed.
    void showRule(const AutomationRule &rule, const QStringList &projects);
    // Hands on the texts typed and not yet handed on.
    void commitTexts();

    bool isExpanded() const;
    void setExpanded(bool expanded);

signals:
    // A change the user made, to apply to this editor's rule.
    void edited(const RuleEditor::Edit &edit);
    void removeRequested();

private:
    void setProjects(const QStringList &projects);
    void selectProject(const QString &project);
    void commit(QLineEdit *field);

    AutomationRule m_rule;
    QStringList m_projects;
    QToolButton *m_disclosure;
    QCheckBox *m_enabled;
    QLineEdit *m_name;
    QWidget *m_content;
    QLineEdit *m_containsText;
    QLineEdit *m_source;
    QLineEdit *m_tag;
    QComboBox *m_project;
    QCheckBox *m_favorite;
    QCheckBox *m_fileToLibrary;
    QPushButton *m_remove;
};
