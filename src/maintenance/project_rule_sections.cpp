/*
 * Builds two settings group boxes that redraw themselves from Settings whenever its project or
 * rule list signals a change. Every edit made in the UI works the same way: it reads the current
 * list from Settings, changes a copy and stores the whole list back. ProjectsSection throws away
 * all its rows and rebuilds them on each change. RulesSection keeps one RuleEditor per rule, keyed
 * by id and occurrence, so existing editors survive a refresh and are only reordered or refilled.
 * Editors whose rule is gone are hidden, taken out of the layout and deleted later.
 */
#include "maintenance/project_rule_sections.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/settings.h"
#include "maintenance/rule_editor.h"
#include "maintenance/settings_backend.h"
#include "maintenance/settings_lists.h"
#include "maintenance/settings_widgets.h"
#include "platform/symbols.h"
#include "store/console_text.h"

namespace {

// Empties the layout by always taking index 0 until none is left. Nested layouts are emptied
// recursively, and then their layout item, the layout itself, is deleted.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        // Later: the row whose button asked for the change is still in its signal.
        if (QWidget *widget = item->widget()) {
            // Hidden at once, so the row vanishes before the deferred delete runs.
            widget->hide();
            widget->deleteLater();
        }
        else if (QLayout *inner = item->layout())
            clearLayout(inner);
        delete item;
    }
}

// remove runs when the row's button is clicked. The connection's context is the row, so it ends
// when the row is destroyed.
QWidget *projectRow(const QString &name, QWidget *parent, std::function<void()> remove)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *icon = new QLabel(row);
    const int side = row->style()->pixelMetric(QStyle::PM_SmallIconSize);
    icon->setPixmap(symbols::icon(QStringLiteral("folder.badge.gearshape")).pixmap(side, side));
    // The name is shown as console_text::printable returns it, and as plain text.
    auto *label = new QLabel(console_text::printable(name), row);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QStringLiteral("projectName"));
    auto *button = settings_widgets::removeButton(QStringLiteral("Remove project"), row);
    button->setObjectName(QStringLiteral("projectRemove"));
    QObject::connect(button, &QToolButton::clicked, row, std::move(remove));
    layout->addWidget(icon);
    layout->addWidget(label, 1);
    layout->addWidget(button);
    return row;
}

} // namespace

ProjectsSection::ProjectsSection(SettingsBackend &backend, QWidget *parent)
    : QGroupBox(QStringLiteral("Projects"), parent), m_backend(backend)
{
    auto *layout = new QVBoxLayout(this);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(2);
    layout->addLayout(m_rows);

    auto *addRow = new QHBoxLayout;
    m_newProject = new QLineEdit(this);
    m_newProject->setObjectName(QStringLiteral("newProject"));
    m_newProject->setPlaceholderText(QStringLiteral("New project"));
    m_newProject->setAccessibleName(QStringLiteral("New project"));
    m_add = new QPushButton(QStringLiteral("Add"), this);
    m_add->setObjectName(QStringLiteral("addProject"));
    m_add->setAutoDefault(false);
    // Starts disabled because the field starts empty. The textChanged handler below re-enables it
    // only when trimmedProject leaves a non-empty name.
    m_add->setEnabled(false);
    addRow->addWidget(m_newProject, 1);
    addRow->addWidget(m_add);
    layout->addLayout(addRow);

    connect(m_newProject, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_add->setEnabled(!settings_lists::trimmedProject(text).isEmpty()); });
    connect(m_add, &QPushButton::clicked, this, &ProjectsSection::add);
    // Return in the field adds the name as the button does; a blank name stays where it is.
    connect(m_newProject, &QLineEdit::returnPressed, this, [this] {
        if (m_add->isEnabled())
            add();
    });
    // The list is redrawn from Settings whenever projectsChanged is emitted, including after this
    // section's own add and remove.
    connect(&m_backend.settings(), &Settings::projectsChanged, this, &ProjectsSection::refresh);
    refresh();
}

void ProjectsSection::refresh()
{
    clearLayout(m_rows);
    for (const QString &name : m_backend.settings().projects()) {
        // The name is captured by value, so the handler still knows its project after the rows are
        // rebuilt.
        m_rows->addWidget(projectRow(name, this, [this, name] {
            Settings &settings = m_backend.settings();
            settings.setProjects(settings_lists::without(settings.projects(), name));
        }));
    }
}

void ProjectsSection::add()
{
    Settings &settings = m_backend.settings();
    // When withProject gives no list, nothing is stored. The field is cleared either way.
    if (const std::optional<QStringList> projects = settings_lists::withProject(settings.projects(), m_newProject->text()))
        settings.setProjects(*projects);
    m_newProject->clear();
}

RulesSection::RulesSection(SettingsBackend &backend, QWidget *parent)
    : QGroupBox(QStringLiteral("Automatic Rules"), parent), m_backend(backend)
{
    auto *layout = new QVBoxLayout(this);
    m_rows = new QVBoxLayout;
    layout->addLayout(m_rows);

    auto *buttons = new QHBoxLayout;
    auto *addRule = new QPushButton(QStringLiteral("Add Rule"), this);
    addRule->setObjectName(QStringLiteral("addRule"));
    addRule->setAutoDefault(false);
    m_applyNow = new QPushButton(QStringLiteral("Apply Rules Now"), this);
    m_applyNow->setObjectName(QStringLiteral("applyRules"));
    m_applyNow->setAutoDefault(false);
    buttons->addWidget(addRule);
    buttons->addWidget(m_applyNow);
    buttons->addStretch();
    layout->addLayout(buttons);
    layout->addWidget(new NoteLabel(QStringLiteral("Rules match recognized text and the recognized application. "
                                                   "They can tag, favorite, file, and assign projects."),
                                    this));

    // Texts typed but not yet handed on are committed first, so storing the longer list does not
    // throw them away.
    connect(addRule, &QPushButton::clicked, this, [this] {
        commitTexts();
        Settings &settings = m_backend.settings();
        QList<AutomationRule> rules = settings.automationRules();
        rules.append(settings_lists::newRule());
        settings.setAutomationRules(rules);
    });
    connect(m_applyNow, &QPushButton::clicked, this, [this] {
        // What is typed in a rule counts when the user asks for the rules now.
        commitTexts();
        m_backend.applyAutomationRules();
    });
    connect(&m_backend.settings(), &Settings::automationRulesChanged, this, &RulesSection::refresh);
    // Rules are redrawn when projects change too, because showRule receives the project list.
    connect(&m_backend.settings(), &Settings::projectsChanged, this, &RulesSection::refresh);
    refresh();
}

void RulesSection::commitTexts()
{
    // Handing on one text rewrites the list, which shows every editor again:
    // go through a copy.
    const QList<Key> order = m_order;
    // value() gives a null pointer for a key whose editor was erased in the meantime, and that key
    // is skipped.
    for (const Key &key : order) {
        if (RuleEditor *editor = m_editors.value(key))
            editor->commitTexts();
    }
}

QList<RuleEditor *> RulesSection::editors() const
{
    QList<RuleEditor *> editors;
    for (const Key &key : m_order)
        editors.append(m_editors.value(key));
    return editors;
}

void RulesSection::refresh()
{
    const QList<AutomationRule> rules = m_backend.settings().automationRules();
    const QStringList projects = m_backend.settings().projects();
    // There is nothing to apply while the list is empty.
    m_applyNow->setEnabled(!rules.isEmpty());

    QList<Key> order;
    QHash<QUuid, int> seen;
    for (const AutomationRule &rule : rules)
        order.append(Key(rule.id, seen[rule.id]++));

    // Editors of rules that are gone go; the others stay, in the list's order.
    for (auto it = m_editors.begin(); it != m_editors.end();) {
        if (!order.contains(it.key())) {
            // Deletion is deferred because the editor may be the one whose signal led here.
            it.value()->deleteLater();
            it.value()->hide();
            m_rows->removeWidget(it.value());
            it = m_editors.erase(it);
        } else {
            ++it;
        }
    }
    for (qsizetype i = 0; i < order.size(); ++i) {
        const Key key = order[i];
        RuleEditor *editor = m_editors.value(key);
        if (!editor) {
            editor = new RuleEditor(this);
            editor->setObjectName(QStringLiteral("ruleEditor"));
            m_editors.insert(key, editor);
            connect(editor, &RuleEditor::edited, this,
                    [this, key](const RuleEditor::Edit &edit) { apply(key, edit); });
            connect(editor, &RuleEditor::removeRequested, this, [this, id = key.first] { remove(id); });
        }
        // An editor is moved only when it sits at the wrong place, so editors already in place are
        // not taken out of the layout.
        if (m_rows->indexOf(editor) != i) {
            m_rows->removeWidget(editor);
            m_rows->insertWidget(int(i), editor);
        }
        editor->showRule(rules[i], projects);
        editor->setVisible(true);
    }
    // Stored last, so that m_order matches the editors' positions in the layout.
    m_order = order;
}

void RulesSection::apply(const Key &key, const std::function<void(AutomationRule &)> &edit)
{
    Settings &settings = m_backend.settings();
    QList<AutomationRule> rules = settings.automationRules();
    int occurrence = 0;
    for (AutomationRule &rule : rules) {
        if (rule.id != key.first)
            continue;
        // Finds the key.second-th rule carrying the id; for (A,1) that is the second A. If the
        // list no longer has that rule, nothing is stored.
        if (occurrence++ == key.second) {
            edit(rule);
            settings.setAutomationRules(rules);
            return;
        }
    }
}

void RulesSection::remove(const QUuid &id)
{
    Settings &settings = m_backend.settings();
    // Removes by id alone, as settings_lists::withoutRule does it, not by the editor's occurrence.
    settings.setAutomationRules(settings_lists::withoutRule(settings.automationRules(), id));
}
