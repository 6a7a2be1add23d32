/*
 * Edits one automation rule through a label row (disclosure arrow, enabled switch, name) over a
 * form with the rule's other fields, which starts hidden. Each user change is emitted as an Edit,
 * a function that sets one field, rather than as a whole rule, so the receiver applies it to its
 * own current copy. showRule pushes a rule into the widgets with their signals blocked and keeps a
 * copy in m_rule. commit compares a text field against that copy, so an unchanged text emits
 * nothing. Text fields are tied to rule members through their object names.
 */
#include "maintenance/rule_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "maintenance/settings_widgets.h"
#include "store/console_text.h"

namespace {

// The rule's field that a text field edits.
QString AutomationRule::*fieldOf(const QString &name)
{
    // Any name other than the three checked here falls through to tag. Each text field therefore
    // needs one of the four object names for commit to write the right member; "ruleTag" reaches
    // the final return.
    if (name == QLatin1String("ruleName"))
        return &AutomationRule::name;
    if (name == QLatin1String("ruleContainsText"))
        return &AutomationRule::containsText;
    if (name == QLatin1String("ruleSource"))
        return &AutomationRule::source;
    return &AutomationRule::tag;
}

// The placeholder doubles as the accessible name. The object name is what fieldOf keys on, so it
// decides which rule member the field writes.
QLineEdit *textField(const QString &placeholder, const QString &objectName, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setObjectName(objectName);
    field->setAccessibleName(placeholder);
    field->setClearButtonEnabled(false);
    return field;
}

void showText(QLineEdit *field, const QString &text)
{
    // A focused field is not overwritten, so a refresh does not erase what is being typed. An
    // equal text is skipped, so the cursor does not jump.
    if (field->hasFocus() || field->text() == text)
        return;
    // Signals are blocked, so setting the text from the rule reports nothing to listeners.
    const QSignalBlocker blocker(field);
    field->setText(text);
    // The cursor goes to the start, so a long text shows its beginning.
    field->setCursorPosition(0);
}

} // namespace

RuleEditor::RuleEditor(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *label = new QHBoxLayout;
    m_disclosure = new QToolButton(this);
    m_disclosure->setObjectName(QStringLiteral("ruleDisclosure"));
    m_disclosure->setAutoRaise(true);
    m_disclosure->setArrowType(Qt::RightArrow);
    m_disclosure->setAccessibleName(QStringLiteral("Show rule details"));
    m_enabled = new QCheckBox(this);
    m_enabled->setObjectName(QStringLiteral("ruleEnabled"));
    m_enabled->setAccessibleName(QStringLiteral("Rule enabled"));
    m_name = textField(QStringLiteral("Rule name"), QStringLiteral("ruleName"), this);
    label->addWidget(m_disclosure);
    label->addWidget(m_enabled);
    label->addWidget(m_name, 1);
    layout->addLayout(label);

    m_content = new QWidget(this);
    auto *form = new QFormLayout(m_content);
    // Indented under the rule's name.
    form->setContentsMargins(m_disclosure->sizeHint().width() + 6, 0, 0, 6);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_containsText = textField(QStringLiteral("Text contains"), QStringLiteral("ruleContainsText"), m_content);
    m_source = textField(QStringLiteral("Application"), QStringLiteral("ruleSource"), m_content);
    m_tag = textField(QStringLiteral("Add tag"), QStringLiteral("ruleTag"), m_content);
    m_project = new QComboBox(m_content);
    m_project->setObjectName(QStringLiteral("ruleProject"));
    m_favorite = new QCheckBox(QStringLiteral("Favorite"), m_content);
    m_favorite->setObjectName(QStringLiteral("ruleFavorite"));
    m_fileToLibrary = new QCheckBox(QStringLiteral("File to Library"), m_content);
    m_fileToLibrary->setObjectName(QStringLiteral("ruleFileToLibrary"));
    m_remove = new QPushButton(QStringLiteral("Remove Rule"), m_content);
    m_remove->setObjectName(QStringLiteral("ruleRemove"));
    m_remove->setAutoDefault(false);
    form->addRow(m_containsText);
    form->addRow(m_source);
    form->addRow(m_tag);
    form->addRow(QStringLiteral("Project"), m_project);
    form->addRow(m_favorite);
    form->addRow(m_fileToLibrary);
    auto *removeRow = new QHBoxLayout;
    removeRow->addWidget(m_remove);
    removeRow->addStretch();
    form->addRow(removeRow);
    // The form starts collapsed; setExpanded shows it and turns the arrow down.
    m_content->setVisible(false);
    layout->addWidget(m_content);

    connect(m_disclosure, &QToolButton::clicked, this, [this] { setExpanded(!isExpanded()); });
    // Connected to clicked, so only a user's click emits an Edit; the setChecked calls in showRule
    // are blocked in any case.
    connect(m_enabled, &QCheckBox::clicked, this,
            [this](bool on) { emit edited([on](AutomationRule &rule) { rule.enabled = on; }); });
    connect(m_favorite, &QCheckBox::clicked, this,
            [this](bool on) { emit edited([on](AutomationRule &rule) { rule.favorite = on; }); });
    connect(m_fileToLibrary, &QCheckBox::clicked, this,
            [this](bool on) { emit edited([on](AutomationRule &rule) { rule.fileToLibrary = on; }); });
    // Only the user's choice: rebuilding the options must not rewrite a value
    // that matches none of them.
    connect(m_project, &QComboBox::activated, this, [this](int index) {
        const QString project = m_project->itemData(index).toString();
        emit edited([project](AutomationRule &rule) { rule.project = project; });
    });
    // editingFinished comes on Return or when focus leaves the field. commitTexts hands on a text
    // whose editing has not finished.
    for (QLineEdit *field : {m_name, m_containsText, m_source, m_tag})
        connect(field, &QLineEdit::editingFinished, this, [this, field] { commit(field); });
    connect(m_remove, &QPushButton::clicked, this, &RuleEditor::removeRequested);
    settings_widgets::wheelOnlyWithFocus(this);
}

void RuleEditor::showRule(const AutomationRule &rule, const QStringList &projects)
{
    // m_rule is the baseline commit compares against. It is replaced even when a field is focused,
    // so a text being typed still differs from it and is handed on when editing finishes.
    m_rule = rule;
    {
        const QSignalBlocker enabled(m_enabled), favorite(m_favorite), file(m_fileToLibrary);
        m_enabled->setChecked(rule.enabled);
        m_favorite->setChecked(rule.favorite);
        m_fileToLibrary->setChecked(rule.fileToLibrary);
    }
    showText(m_name, rule.name);
    showText(m_containsText, rule.containsText);
    showText(m_source, rule.source);
    showText(m_tag, rule.tag);
    // Projects come first because selectProject searches the combo's items for the rule's project.
    setProjects(projects);
    selectProject(rule.project);
}

void RuleEditor::commitTexts()
{
    for (QLineEdit *field : {m_name, m_containsText, m_source, m_tag})
        commit(field);
}

// m_rule is updated before the signal is emitted, so committing the same text again (for example
// commitTexts after editingFinished) emits nothing. The Edit captures the member pointer and the
// text by value.
void RuleEditor::commit(QLineEdit *field)
{
    QString AutomationRule::*member = fieldOf(field->objectName());
    const QString text = field->text();
    if (m_rule.*member == text)
        return;
    m_rule.*member = text;
    emit edited([member, text](AutomationRule &rule) { rule.*member = text; });
}

bool RuleEditor::isExpanded() const
{
    // Uses isHidden rather than isVisible, so the content counts as expanded even while the editor
    // itself is off screen.
    return !m_content->isHidden();
}

void RuleEditor::setExpanded(bool expanded)
{
    m_content->setVisible(expanded);
    m_disclosure->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    m_disclosure->setAccessibleName(expanded ? QStringLiteral("Hide rule details")
                                             : QStringLiteral("Show rule details"));
}

// Rebuilds only when the names changed or the combo lost its items. The combo should hold the
// names plus "None"; for example, 3 projects give 4 items.
void RuleEditor::setProjects(const QStringList &projects)
{
    if (projects == m_projects && m_project->count() == projects.size() + 1)
        return;
    m_projects = projects;
    // Blocked, so clearing and refilling emit no index changes; edits come only through activated.
    const QSignalBlocker blocker(m_project);
    m_project->clear();
    // "None" carries an empty string, so a rule without a project selects this first entry.
    m_project->addItem(QStringLiteral("None"), QString());
    for (const QString &name : projects)
        m_project->addItem(console_text::printable(name), name);
}

void RuleEditor::selectProject(const QString &project)
{
    // findData gives -1 for a name not listed, and index -1 leaves the combo without a current
    // item.
    const QSignalBlocker blocker(m_project);
    // A project that is no longer listed shows as a blank choice and stays the
    // rule's value until the user picks another.
    m_project->setCurrentIndex(m_project->findData(project));
}
