// The panel's controls, the layout of a page, page selection and set-up; the
// pages, the tick and the menus have files of their own.
#include "performance/CPerformanceBox.h"

#include <QApplication>
#include <QTimerEvent>

#include "performance/CInfoBox.h"
#include "performance/CPItemList.h"
#include "performance/CSummaryWindow.h"
#include "performance/CWaveBox.h"
#include "performance/CpuMonitor.h"
#include "performance/PageLayout.h"
#include "ui/AppState.h"
#include "ui/KestrinEvent.h"

namespace kestrin {

namespace {

constexpr int kRightMargin = 20;  // between the info box and the page's right edge
const QColor kCaptionColor(112, 112, 112);
const QColor kTitleColor(52, 52, 52);
const QColor kBorderColor(100, 100, 100);

QFont TahomaFont(int pixelSize) {
    QFont font(QStringLiteral("Tahoma"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Normal);
    return font;
}

void SetTextColor(QLabel* label, const QColor& color) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
}

}  // namespace

CPerformanceBox::CPerformanceBox(QWidget* parent)
    : QScrollArea(parent), m_list(new CPItemList(this)), m_page(new QWidget) {
    // The frame is the panel's border; the page and what it holds keep the
    // usual text colour.
    QPalette frame = palette();
    frame.setColor(QPalette::WindowText, kBorderColor);
    frame.setBrush(QPalette::Window, KestrinApp().m_brWhite);
    setPalette(frame);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setFocusPolicy(Qt::NoFocus);
    QPalette page = QApplication::palette();
    page.setBrush(QPalette::Window, KestrinApp().m_brWhite);
    page.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::WindowText));
    m_page->setPalette(page);
    m_page->setAutoFillBackground(true);
    m_page->setMinimumSize(kPageWidth, kPageHeight);
    setWidget(m_page);
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(true);
    viewport()->setPalette(page);
    CreateControls();
    m_page->installEventFilter(this);
    viewport()->installEventFilter(this);
    connect(m_list, &QListWidget::itemSelectionChanged, this, &CPerformanceBox::OnSelectionChanged);
    connect(m_list, &QWidget::customContextMenuRequested, this,
            &CPerformanceBox::OnListContextMenu);
}

CPerformanceBox::~CPerformanceBox() {
    if (m_setupThread.joinable())
        m_setupThread.join();
    // A summary window gives back the graph or list it shows before they go.
    delete m_summary;
    // The list may live in the view by now; its rows point at our records.
    delete m_list;
}

// ---------------------------------------------------------------- controls

void CPerformanceBox::CreateControls() {
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignTop;
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignTop;
    AddControl(IDC_TITLE, QStringLiteral("Item"), QRect(14, 11, 76, 17), left);
    AddControl(IDC_CAPTION, QStringLiteral("% Utilization over 60 seconds"), QRect(13, 35, 101, 9),
               left);
    AddControl(IDC_GRAPH_MAX, QStringLiteral("100%"), QRect(217, 35, 25, 9), right);
    AddControl(IDC_SUBTITLE, QStringLiteral("Item Name"), QRect(71, 18, 186, 11), right);
    AddControl(IDC_TIME_SPAN, QStringLiteral("60 seconds"), QRect(16, 57, 101, 9), left);
    AddControl(IDC_GRAPH_MIN, QStringLiteral("0"), QRect(176, 57, 76, 9), right);
    AddControl(IDC_CAPTION2, QStringLiteral("-"), QRect(16, 78, 62, 9), left);
    AddControl(IDC_MAX2, QStringLiteral("100%"), QRect(193, 78, 76, 9), right);
    AddControl(IDC_TIME_SPAN2, QStringLiteral("60 seconds"), QRect(14, 105, 76, 9), left);
    AddControl(IDC_MIN2, QStringLiteral("0"), QRect(207, 105, 76, 9), right);

    SetTextColor(Control(IDC_CAPTION), kCaptionColor);
    SetTextColor(Control(IDC_GRAPH_MAX), kCaptionColor);
    SetTextColor(Control(IDC_TITLE), kTitleColor);
    SetTextColor(Control(IDC_SUBTITLE), kTitleColor);
    Control(IDC_TITLE)->setFont(TahomaFont(30));
    Control(IDC_SUBTITLE)->setFont(TahomaFont(17));
    // The title's height follows its font; the subtitle keeps its top and height.
    QLabel* title = Control(IDC_TITLE);
    title->resize(title->width(), std::max(title->height(), title->sizeHint().height()));
    QLabel* subtitle = Control(IDC_SUBTITLE);
    subtitle->resize(subtitle->width(),
                     std::max(subtitle->height(), subtitle->sizeHint().height()));
}

QLabel* CPerformanceBox::AddControl(int id, const QString& text, QRect dialogUnits,
                                    Qt::Alignment align) {
    // Dialog units: a quarter of the average character width, an eighth of the line height.
    const QFontMetrics metrics(font());
    const int bx = metrics.averageCharWidth();
    const int by = metrics.height();
    auto* label = new QLabel(text, m_page);
    label->setObjectName(QString::number(id));  // found by id, like a dialog control
    label->setAlignment(align);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(dialogUnits.x() * bx / 4, dialogUnits.y() * by / 8,
                       dialogUnits.width() * bx / 4, dialogUnits.height() * by / 8);
    m_controls[id] = label;
    return label;
}

QLabel* CPerformanceBox::Control(int id) const {
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

QRect CPerformanceBox::ClientRect() const {
    return m_page->rect();
}

void CPerformanceBox::Place(QWidget* widget, const QRect& client) {
    if (!widget)
        return;
    widget->setGeometry(client);
    widget->update();
}

// A title wider than its box grows the box rather than being cut.
void CPerformanceBox::SetTitle(const QString& text) {
    QLabel* title = Control(IDC_TITLE);
    title->setText(text);
    const int needed = title->fontMetrics().horizontalAdvance(text) + 4;
    if (needed > title->width() || title->property("templateWidth").isValid()) {
        if (!title->property("templateWidth").isValid()) {
            title->setProperty("templateWidth", title->width());
        }
        title->resize(std::max(needed, title->property("templateWidth").toInt()), title->height());
    }
}

void CPerformanceBox::SetTimeSpanText(const QString& text) {
    Control(IDC_TIME_SPAN)->setText(text);
    Control(IDC_TIME_SPAN2)->setText(text);
}

// ------------------------------------------------------------------ layout

void CPerformanceBox::LayoutPage(int index) {
    // The graph and titles fit the visible width; a page widened for a long fact
    // scrolls only to show that fact.
    QRect client = ClientRect();
    client.setWidth(std::min(client.width(), std::max(kPageWidth, maximumViewportSize().width())));
    int right = PageRight(client.width());
    const PerformanceItem* cpu = m_list->GetItemData(0);
    if (index < 0)
        index = m_list->GetSelectedItem();
    const PerformanceItem* record = m_list->GetItemData(index);
    if (cpu && cpu->pGraph && record && record->pGraph) {
        const PageLayout layout =
            ComputePageLayout(client.width(), client.height(), record->kind, record->pExtra);
        right = layout.right;
        Place(Control(IDC_GRAPH_MAX), layout.graphMax);
        Place(record->pGraph, layout.graph);
        Place(Control(IDC_TIME_SPAN), layout.timeSpan);
        Place(Control(IDC_GRAPH_MIN), layout.graphMin);
        Place(Control(IDC_CAPTION2), layout.caption2);
        Place(Control(IDC_MAX2), layout.max2);
        if (record->pExtra)
            Place(record->pExtra, layout.extra);
        QRect info = layout.info;
        if (record->pInfo)
            info.setHeight(std::max(info.height(), record->pInfo->ContentSize().height()));
        Place(record->pInfo, info);
        Place(Control(IDC_TIME_SPAN2), layout.timeSpan2);
        Place(Control(IDC_MIN2), layout.min2);
    }
    // The subtitle runs from just right of the title to the graph's right edge.
    QLabel* title = Control(IDC_TITLE);
    QLabel* subtitle = Control(IDC_SUBTITLE);
    const int left = title->geometry().right() + 1 + 5;
    subtitle->setGeometry(left, subtitle->y(), std::max(0, right - left), subtitle->height());
    ShowSubtitle();
    FitPageToInfo();
}

void CPerformanceBox::SetSubtitle(const QString& text) {
    m_strSubtitle = text;
    ShowSubtitle();
}

// A description longer than its room ends in an ellipsis, rather than losing its
// start under the title.
void CPerformanceBox::ShowSubtitle() {
    QLabel* subtitle = Control(IDC_SUBTITLE);
    subtitle->setText(
        subtitle->fontMetrics().elidedText(m_strSubtitle, Qt::ElideRight, subtitle->width()));
}

// The page is at least 420 x 400; wider where the shown info box's texts need
// it, so that every fact can be scrolled to.
void CPerformanceBox::FitPageToInfo() {
    const PerformanceItem* record = m_list->GetItemData(m_list->GetSelectedItem());
    int width = kPageWidth;
    if (record && record->pInfo && record->pGraph) {
        width = std::max(width,
                         record->pInfo->x() + record->pInfo->ContentSize().width() + kRightMargin);
    }
    if (m_page->minimumWidth() != width)
        m_page->setMinimumWidth(width);
}

void CPerformanceBox::OnSelectionChanged() {
    const int s = m_list->GetSelectedItem();
    if (s < 0)
        return;
    for (int i = 0; i < m_list->GetItemCount(); ++i) {
        const PerformanceItem* record = m_list->GetItemData(i);
        if (!record || !record->pGraph || !record->pInfo)
            continue;
        const bool shown = i == s;
        record->pGraph->setVisible(shown);
        record->pInfo->setVisible(shown);
        if (record->pExtra)
            record->pExtra->setVisible(shown);
    }
    const PerformanceItem* selected = m_list->GetItemData(s);
    const PerformanceItemKind kind = selected ? selected->kind : PIK_CPU;
    const std::initializer_list<int> below = {IDC_CAPTION2, IDC_MAX2, IDC_TIME_SPAN2, IDC_MIN2};
    if (kind == PIK_DISK) {
        Control(IDC_CAPTION2)->setText(QStringLiteral("Disk transfer rate"));
        Control(IDC_MAX2)->setText(selected->strScaleLabel);
        for (int id : below)
            Control(id)->show();
    } else if (kind == PIK_MEMORY) {
        Control(IDC_CAPTION2)->setText(QStringLiteral("Memory composition"));
        Control(IDC_MAX2)->setText(QString());
        Control(IDC_CAPTION2)->show();
        Control(IDC_MAX2)->show();
        Control(IDC_TIME_SPAN2)->hide();
        Control(IDC_MIN2)->hide();
    } else {
        for (int id : below)
            Control(id)->hide();
    }
    const bool perProcessor = kind == PIK_CPU && KestrinApp().m_settings.cpuGraphMode != 0;
    Control(IDC_TIME_SPAN)->setVisible(!perProcessor);
    Control(IDC_GRAPH_MIN)->setVisible(!perProcessor);
    Control(IDC_CAPTION)->setText(m_list->GetItemText(s, 3));
    Control(IDC_GRAPH_MAX)->setText(m_list->GetItemText(s, 4));
    SetTitle(CPItemList::PageTitle(m_list->GetItemText(s, 0), selected));
    LayoutPage(s);
    SetSubtitle(m_list->GetItemText(s, 2));
    m_list->viewport()->update();
    update();
}

// ------------------------------------------------------------ events, setup

bool CPerformanceBox::event(QEvent* event) {
    if (event->type() == static_cast<QEvent::Type>(UM_FIRST_PAINT)) {
        StartSetupThread();
        return true;
    }
    if (event->type() == QEvent::Show && m_cpu)
        RefreshSelectedPage();
    return QScrollArea::event(event);
}

// The set-up work, finding the disks and adapters and where their file
// systems are mounted, runs off this thread; the panel is ready once it has
// handed its findings over.
void CPerformanceBox::StartSetupThread() {
    if (m_bSetupStarted)
        return;
    m_bSetupStarted = true;
    StartDiscovery();
}

void CPerformanceBox::timerEvent(QTimerEvent* event) {
    if (event->timerId() != 0)
        return QScrollArea::timerEvent(event);
    Sample();
    emit refreshed();
}

// The page follows the panel's size, down to its least size.
bool CPerformanceBox::eventFilter(QObject* watched, QEvent* event) {
    // A page held wider than the panel by a long fact keeps its size while the
    // panel's changes, so the panel's own resize lays it out too.
    if (event->type() == QEvent::Resize && (watched == m_page || watched == viewport())) {
        LayoutPage(-1);
        m_page->update();
    }
    return QScrollArea::eventFilter(watched, event);
}

}  // namespace kestrin
