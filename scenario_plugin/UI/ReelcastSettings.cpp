/*
 * Fills a list with the active timeline's storyboards, keeps an autoplay combo box in step with
 * the check boxes, and writes both back to a scenario. The page forwards loading, applying and
 * check changes to its private object, where load, itemChanged and apply all use refresh to
 * rebuild the combo from the checked rows. Rows and combo entries share one key, the timeline
 * index plus StoryboardDataOffset, so index 3 is 100003 in both. Signals are blocked while the
 * code itself changes the list, since they would re-enter itemChanged.
 */
#include "scenario_plugin/UI/ReelcastSettings.h"

#include "scenario_plugin/Core/Scenario.h"

#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/KvoDocument.h"
#include "YMR_Timeliner/TimelineModel.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace kvo {

void Ui_ReelcastSettings::setupUi(QWidget* page)
{
    page->setObjectName(QStringLiteral("ReelcastSettings"));
    page->resize(363, 301);
    verticalLayout_2 = new QVBoxLayout(page);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    gbReelcast = new QGroupBox(page);
    gbReelcast->setObjectName(QStringLiteral("gbReelcast"));
    verticalLayout = new QVBoxLayout(gbReelcast);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    lwSequences = new QListWidget(gbReelcast);
    lwSequences->setObjectName(QStringLiteral("lwSequences"));
    lwSequences->setAlternatingRowColors(false);
    lwSequences->setViewMode(QListView::ListMode);
    lwSequences->setUniformItemSizes(true);
    verticalLayout->addWidget(lwSequences);
    lytAutoPlay = new QHBoxLayout;
    lytAutoPlay->setObjectName(QStringLiteral("lytAutoPlay"));
    lblAutoPlay = new QLabel(gbReelcast);
    lblAutoPlay->setObjectName(QStringLiteral("lblAutoPlay"));
    lytAutoPlay->addWidget(lblAutoPlay);
    cmbAutoPlay = new QComboBox(gbReelcast);
    cmbAutoPlay->setObjectName(QStringLiteral("cmbAutoPlay"));
    cmbAutoPlay->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    lytAutoPlay->addWidget(cmbAutoPlay);
    lblAutoPlay->setBuddy(cmbAutoPlay);
    verticalLayout->addLayout(lytAutoPlay);
    verticalLayout_2->addWidget(gbReelcast);
    retranslateUi(page);
}

void Ui_ReelcastSettings::retranslateUi(QWidget* page)
{
    auto tr = [](const char* text) { return QCoreApplication::translate("ReelcastSettings", text); };
    page->setWindowTitle(tr("Form"));
    gbReelcast->setTitle(tr("Storyboards"));
    lblAutoPlay->setText(tr("&Autoplay Storyboard:"));
}

// Created as a child of the page, so Qt deletes it with the page and the page's own destructor has
// nothing to do. It owns only the struct of pointers; the widgets themselves belong to the page.
class ReelcastSettings::ReelcastSettingsPrivate : public QObject
{
public:
    explicit ReelcastSettingsPrivate(ReelcastSettings* page) : QObject(page), m_ui(new Ui_ReelcastSettings)
    {
        m_ui->setupUi(page);
    }
    ~ReelcastSettingsPrivate() override { delete m_ui; }

    void load(const std::shared_ptr<Scenario>& scenario);
    void apply(const std::shared_ptr<Scenario>& scenario);
    void itemChanged(QListWidgetItem* item);
    // Rebuilds the autoplay choices from the checked items; with reorder the checked items also
    // move to the top, each group ascending by timeline index.
    void refresh(bool reorder);

    Ui_ReelcastSettings* m_ui;

private:
    static int itemData(const QListWidgetItem* item) { return item->data(Qt::UserRole).toInt(); }
    void resetChoices();
};

namespace {

// Serves both as the key of the "<None>" entry and as the value written to the record. Storyboard
// keys start at 100000 and timeline indexes at 0, so it matches neither.
const int NoAutoPlay = -1;

// The non-empty storyboards of the active document's timeline, with their timeline indexes.
std::vector<std::pair<uint64_t, const Storyboard*>> timelineStoryboards()
{
    std::vector<std::pair<uint64_t, const Storyboard*>> out;
    KvoApplication* application = KvoApplication::Instance();
    KvoDocument* document = application ? application->GetActiveDocument() : nullptr;
    TimelineModel* timeline = document ? document->GetTimeline() : nullptr;
    if (!timeline) {
        return out;
    }
    for (uint64_t index = 0; index < timeline->storyboardCount(); ++index) {
        const Storyboard* storyboard = timeline->getStoryboard(index);
        // The index kept is the position on the timeline, not in the result: if storyboard 1 of 0
        // to 2 is empty, the result holds 0 and 2.
        if (storyboard && !storyboard->isEmpty()) {
            out.emplace_back(index, storyboard);
        }
    }
    return out;
}

} // namespace

// Leaves "<None>" at index 0, which load, refresh and itemChanged rely on as the fallback choice.
void ReelcastSettings::ReelcastSettingsPrivate::resetChoices()
{
    m_ui->cmbAutoPlay->clear();
    m_ui->cmbAutoPlay->addItem(ReelcastSettings::tr("<None>"), NoAutoPlay);
}

// Fills the list in timeline order and picks the stored autoplay entry; the closing refresh then
// moves the checked rows up and carries that pick over through currentData. A null scenario leaves
// an empty list and "<None>" alone.
void ReelcastSettings::ReelcastSettingsPrivate::load(const std::shared_ptr<Scenario>& scenario)
{
    {
        // Setting the check state of an item already in the list emits itemChanged, which would
        // add combo entries a second time.
        const QSignalBlocker listBlocker(m_ui->lwSequences);
        const QSignalBlocker comboBlocker(m_ui->cmbAutoPlay);
        m_ui->lwSequences->clear();
        resetChoices();
        int choice = 0;
        if (scenario) {
            // Sorted, so that a set stored in any order (by a script) shows all of its members.
            std::vector<uint64_t> selected(scenario->getTimelineStoryboards().begin(),
                                           scenario->getTimelineStoryboards().end());
            std::sort(selected.begin(), selected.end());
            for (const auto& entry : timelineStoryboards()) {
                const unsigned int data = unsigned(entry.first) + StoryboardDataOffset;
                const QString name = QString::fromStdWString(entry.second->getName());
                const bool isSelected = std::binary_search(selected.begin(), selected.end(), entry.first);
                auto* item = new QListWidgetItem(name, m_ui->lwSequences);
                item->setData(Qt::UserRole, data);
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(isSelected ? Qt::Checked : Qt::Unchecked);
                if (isSelected) {
                    m_ui->cmbAutoPlay->addItem(name, data);
                    // The entry just added is the last one, so its index is count() - 1. A stored
                    // -1, or an autoplay storyboard that is not selected, matches nothing here and
                    // leaves "<None>".
                    if (int64_t(entry.first) == scenario->getTimelineAutoPlayStoryboard()) {
                        choice = m_ui->cmbAutoPlay->count() - 1;
                    }
                }
            }
        }
        m_ui->cmbAutoPlay->setCurrentIndex(choice);
    }
    refresh(true);
}

void ReelcastSettings::ReelcastSettingsPrivate::refresh(bool reorder)
{
    const QSignalBlocker listBlocker(m_ui->lwSequences);
    const QSignalBlocker comboBlocker(m_ui->cmbAutoPlay);
    QListWidget* list = m_ui->lwSequences;
    std::vector<QListWidgetItem*> checked;
    std::vector<QListWidgetItem*> unchecked;
    if (reorder) {
        while (list->count() > 0) {
            // takeItem gives up the list's ownership. Until addItem hands the items back, only
            // these vectors know them, so no early return may come in between.
            QListWidgetItem* item = list->takeItem(0);
            (item->checkState() == Qt::Checked ? checked : unchecked).push_back(item);
        }
        auto byData = [](const QListWidgetItem* a, const QListWidgetItem* b) {
            return itemData(a) < itemData(b);
        };
        std::stable_sort(checked.begin(), checked.end(), byData);
        std::stable_sort(unchecked.begin(), unchecked.end(), byData);
        for (QListWidgetItem* item : checked) {
            list->addItem(item);
        }
        for (QListWidgetItem* item : unchecked) {
            list->addItem(item);
        }
    } else {
        for (int row = 0; row < list->count(); ++row) {
            if (list->item(row)->checkState() == Qt::Checked) {
                checked.push_back(list->item(row));
            }
        }
    }

    // Read before resetChoices clears the combo. The pick is found again by its key; if its row is
    // no longer checked, choice stays 0, which is "<None>".
    const QVariant remembered = m_ui->cmbAutoPlay->currentData();
    resetChoices();
    int choice = 0;
    for (const QListWidgetItem* item : checked) {
        m_ui->cmbAutoPlay->addItem(item->text(), item->data(Qt::UserRole));
        if (remembered.isValid() && itemData(item) == remembered.toInt()) {
            choice = m_ui->cmbAutoPlay->count() - 1;
        }
    }
    m_ui->cmbAutoPlay->setCurrentIndex(choice);
}

// Edits the combo for one changed row, then has refresh rebuild it in row order without moving any
// rows. The entry appended here is temporary, so a second one with the same key would vanish in
// the rebuild.
void ReelcastSettings::ReelcastSettingsPrivate::itemChanged(QListWidgetItem* item)
{
    {
        const QSignalBlocker comboBlocker(m_ui->cmbAutoPlay);
        if (item->checkState() != Qt::Unchecked) {
            m_ui->cmbAutoPlay->addItem(item->text(), item->data(Qt::UserRole));
        } else {
            const int index = m_ui->cmbAutoPlay->findData(item->data(Qt::UserRole));
            if (index >= 0) {
                // Removing the current entry would make Qt select a neighbour, which refresh would
                // then remember as the user's pick. Going to "<None>" first prevents that.
                if (index == m_ui->cmbAutoPlay->currentIndex()) {
                    m_ui->cmbAutoPlay->setCurrentIndex(0);
                }
                m_ui->cmbAutoPlay->removeItem(index);
            }
        }
    }
    refresh(false);
}

void ReelcastSettings::ReelcastSettingsPrivate::apply(const std::shared_ptr<Scenario>& scenario)
{
    if (!scenario) {
        return;
    }
    // Puts the checked rows on top by ascending key, so that the loop below collects the indexes
    // in ascending order.
    refresh(true);
    std::vector<uint64_t> indexes;
    for (int row = 0; row < m_ui->lwSequences->count(); ++row) {
        const QListWidgetItem* item = m_ui->lwSequences->item(row);
        const int data = itemData(item);
        // The int cast keeps the comparison signed; against an unsigned offset a negative key
        // would turn into a large number and pass. Key 100003 yields index 3.
        if (item->checkState() == Qt::Checked && data >= int(StoryboardDataOffset)) {
            indexes.push_back(uint64_t(data) - StoryboardDataOffset);
        }
    }
    scenario->setTimelineStoryboards(indexes);
    const int choice = m_ui->cmbAutoPlay->currentData().toInt();
    // "<None>" resets both autoplay fields of the record, while a storyboard key such as 100003 is
    // written as timeline index 3.
    if (choice == NoAutoPlay) {
        scenario->setReelcastAutoPlaySequence(NoAutoPlay);
        scenario->setTimelineAutoPlayStoryboard(NoAutoPlay);
    } else if (choice >= int(StoryboardDataOffset)) {
        scenario->setTimelineAutoPlayStoryboard(choice - int(StoryboardDataOffset));
    }
}

ReelcastSettings::ReelcastSettings(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), d(new ReelcastSettingsPrivate(this))
{
    connect(d->m_ui->lwSequences, &QListWidget::itemChanged, this, &ReelcastSettings::onSequenceItemChanged);
}

ReelcastSettings::~ReelcastSettings() = default;

const Ui_ReelcastSettings& ReelcastSettings::form() const
{
    return *d->m_ui;
}

void ReelcastSettings::loadSettings(std::shared_ptr<Scenario>& scenario, const QString& name)
{
    Q_UNUSED(name);
    d->load(scenario);
}

// The check pass (apply false) leaves page and record alone, as no combination of check marks is
// refused.
bool ReelcastSettings::applySettings(std::shared_ptr<Scenario>& scenario, QString& error, bool apply)
{
    Q_UNUSED(error);
    if (apply) {
        d->apply(scenario);
    }
    return true;
}

void ReelcastSettings::onSequenceItemChanged(QListWidgetItem* item)
{
    d->itemChanged(item);
}

} // namespace kvo
