/*
 * Builds and runs the processor-affinity choice: one check box per processor passed in, checked
 * where it appears in the allowed list, laid out in columns under an "All processors" box. Every
 * toggle of a processor box calls Update, which recomputes the All box's three-state mark and
 * enables OK only while something is checked. OnAllClicked sets every box at once and then calls
 * Update itself.
 */
#include "actions/CSetAffinityDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace kestrin {
namespace {

// Processor boxes fill a column of eight rows before the next column starts; row 0 holds the All
// box.
constexpr int kRowsPerColumn = 8;

}  // namespace

CSetAffinityDlg::CSetAffinityDlg(const QString& processName,
                                 const std::vector<unsigned>& processors,
                                 const std::vector<unsigned>& allowed, QWidget* parent)
    : QDialog(parent),
      m_all(new QCheckBox(QStringLiteral("All processors"), this)),
      m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)) {
    setObjectName(QStringLiteral("affinityDialog"));
    setWindowTitle(QStringLiteral("Processor affinity"));
    auto* layout = new QVBoxLayout(this);
    auto* question = new QLabel(
        QStringLiteral("Which processors are allowed to run \"%1\"?").arg(processName), this);
    question->setWordWrap(true);
    layout->addWidget(question);

    auto* list = new QFrame(this);
    list->setFrameShape(QFrame::StyledPanel);
    list->setBackgroundRole(QPalette::Base);
    list->setAutoFillBackground(true);
    auto* grid = new QGridLayout(list);
    grid->addWidget(m_all, 0, 0, 1, -1);
    int index = 0;
    for (const unsigned cpu : processors) {
        auto* box = new QCheckBox(QStringLiteral("CPU %1").arg(cpu), list);
        box->setChecked(std::find(allowed.begin(), allowed.end(), cpu) != allowed.end());
        // For example the eleventh processor (index 10) lands in row 1 + 10 % 8 = 3 of column 10 /
        // 8 = 1.
        grid->addWidget(box, 1 + index % kRowsPerColumn, index / kRowsPerColumn);
        m_boxes.emplace_back(cpu, box);
        connect(box, &QCheckBox::toggled, this, &CSetAffinityDlg::Update);
        ++index;
    }
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    layout->addWidget(scroll, 1);
    layout->addWidget(m_buttons);

    m_all->setTristate(false);
    // Connected to clicked rather than toggled, so only the user's click reaches OnAllClicked, not
    // the setCheckState calls made by Update.
    connect(m_all, &QCheckBox::clicked, this, &CSetAffinityDlg::OnAllClicked);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    Update();
    // Tall enough for a column of processors; more of them scroll.
    const int wanted = list->sizeHint().height() + question->sizeHint().height() +
                       m_buttons->sizeHint().height() + 48;
    // Width is at least 320 and height at most 440, so for a wanted height of 600 the dialog opens
    // 440 high and the scroll area takes the rest.
    resize(std::max(320, sizeHint().width()), std::min(440, wanted));
}

std::vector<unsigned> CSetAffinityDlg::Chosen() const {
    std::vector<unsigned> chosen;
    for (const auto& [cpu, box] : m_boxes) {
        if (box->isChecked())
            chosen.push_back(cpu);
    }
    return chosen;
}

QCheckBox* CSetAffinityDlg::ProcessorBox(unsigned cpu) const {
    for (const auto& [number, box] : m_boxes) {
        if (number == cpu)
            return box;
    }
    return nullptr;
}

void CSetAffinityDlg::OnAllClicked() {
    // A click on a partly checked box checks all; on a fully checked one clears all.
    const bool all = Chosen().size() != m_boxes.size();
    for (const auto& [cpu, box] : m_boxes) {
        // Blocks toggled on each box so Update does not run once per box; the single call after
        // the loop sets the final state.
        const QSignalBlocker quiet(box);
        box->setChecked(all);
    }
    Update();
}

void CSetAffinityDlg::Update() {
    const std::size_t chosen = Chosen().size();
    // With four boxes and two checked the All box shows partly checked; with none it is cleared.
    m_all->setCheckState(chosen == 0                ? Qt::Unchecked
                         : chosen == m_boxes.size() ? Qt::Checked
                                                    : Qt::PartiallyChecked);
    // A process must be allowed to run somewhere.
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(chosen != 0);
}

}  // namespace kestrin
