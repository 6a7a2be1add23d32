// The settings window's "Projects" and "Automatic Rules" sections: the list of
// project names with its new-project field, and one editor per automatic rule.
#pragma once

#include <QGroupBox>
#include <QHash>
#include <QList>
#include <QPair>
#include <QUuid>

#include <functional>

#include "core/automation_rule.h"

class QLineEdit;
class QPushButton;
class QVBoxLayout;
class RuleEditor;
class SettingsBackend;

class ProjectsSection : public QGroupBox {
    Q_OBJECT

public:
    explicit ProjectsSection(SettingsBackend &backend, QWidget *parent = nullptr);

private:
    void refresh();
    void add();

    SettingsBackend &m_backend;
    QVBoxLayout *m_rows;
    QLineEdit *m_newProject;
    QPushButton *m_add;
};

class RulesSection : public QGroupBox {
    Q_OBJECT

public:
    explicit RulesSection(SettingsBackend &backend, QWidget *parent = nullptr);

    // Hands on the rule texts typed and not yet handed on.
    void commitTexts();
    QList<RuleEditor *> editors() const;

private:
    // A rule's editor is known by its id and, should the stored list hold an
    // id twice, by which of those rules it is.
    using Key = QPair<QUuid, int>;

    void refresh();
    void apply(const Key &key, const std::function<void(AutomationRule &)> &edit);
    void remove(const QUuid &id);

    SettingsBackend &m_backend;
    QVBoxLayout *m_rows;
    QHash<Key, RuleEditor *> m_editors;
    QList<Key> m_order;
    QPushButton *m_applyNow;
};
