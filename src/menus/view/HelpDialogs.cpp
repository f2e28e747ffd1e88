/*
 * Builds three dialogs on InfoOverlay: the about box, the list of keyboard shortcuts and the
 * system information. The first two are filled once, in their constructors. The third shows
 * placeholders, then GPU and screen data, and after a timer fires the result of a timed test;
 * showInfo() puts each new state into info_ and the labels together. The timer callback uses the
 * dialog, so the destructor cancels a timer still pending. Saving a file goes through the services
 * passed in.
 */
#include "menus/view/HelpDialogs.h"

#include <QColor>
#include <QFrame>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QRandomGenerator>
#include <QScreen>
#include <chrono>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ports/FilePicker.h"
#include "ports/Scheduler.h"
#include "util/Version.h"

namespace tival {

AboutDialog::AboutDialog(QWidget* window, std::function<void()> viewEula)
    : InfoOverlay(window, "aboutDialog", "About", 360) {
  const char* lines[][2] = {{"aboutProduct", "Norvane Tival"},
                            {"aboutVersion", nullptr},
                            {"aboutBuild", "Build 1 - Stable Release"}};
  for (const auto& [name, text] : lines) {
    // A null text marks the version line, whose value comes from PROGRAM_VERSION.
    auto* label = new QLabel(text ? QString::fromUtf8(text) : QString("v") + PROGRAM_VERSION, panel());
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    body()->addWidget(label);
  }
  // Styles the first item of the body, so the product line must stay the first one added.
  body()->itemAt(0)->widget()->setStyleSheet("font-size:20px;font-weight:bold;");
  auto* eula = new QPushButton("View EULA", panel());
  eula->setObjectName("viewEula");
  connect(eula, &QPushButton::clicked, this, [this, viewEula] {
    dismiss();
    if (viewEula) viewEula();
  });
  body()->addWidget(eula, 0, Qt::AlignCenter);
}

ShortcutsDialog::ShortcutsDialog(QWidget* window, const std::vector<ShortcutText>& shortcuts)
    : InfoOverlay(window, "shortcutsDialog", "Keyboard Shortcuts", 620) {
  auto* heading = new QLabel("Grid Functions", panel());
  heading->setStyleSheet("font-size:15px;font-weight:bold;color:#93c5fd;");
  body()->addWidget(heading);
  auto* list = new QWidget();
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(4);
  for (const ShortcutText& s : shortcuts) {
    // Escaping keeps a key such as < from being read as markup. Both values go into one arg()
    // call, so a %2 inside the keys is not replaced by the description.
    auto* item = new QLabel(QString("<b>%1</b> = %2")
                                .arg(QString::fromStdString(s.keys).toHtmlEscaped(),
                                     QString::fromStdString(s.description).toHtmlEscaped()),
                            list);
    item->setObjectName("shortcutItem");
    item->setTextFormat(Qt::RichText);
    item->setWordWrap(true);  // long descriptions wrap inside the panel
    // items() reads this property, since text() would return the markup.
    item->setProperty("plainText", QString::fromStdString(s.keys + " = " + s.description));
    rows->addWidget(item);
  }
  auto* scroll = new QScrollArea(panel());
  scroll->setWidget(list);
  // Makes the list follow the width of the area, which the word wrap needs with the horizontal
  // scroll bar off.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Only the area and its page are see-through; the scroll bar keeps its look.
  scroll->setStyleSheet("QScrollArea, QScrollArea > QWidget > QWidget{background:transparent;}");
  // A height hint of 300 gives a minimum of 304, while one of 700 is held to 520 and the list
  // scrolls.
  scroll->setMinimumHeight(std::min(520, list->sizeHint().height() + 4));
  body()->addWidget(scroll);
  auto* ok = new QPushButton("OK", panel());
  ok->setObjectName("shortcutsOk");
  connect(ok, &QPushButton::clicked, this, &WindowOverlay::dismiss);
  body()->addWidget(ok, 0, Qt::AlignRight);
}

QStringList ShortcutsDialog::items() const {
  QStringList out;
  for (const QLabel* label : findChildren<QLabel*>("shortcutItem")) out << label->property("plainText").toString();
  return out;
}

}  // namespace tival

namespace tival {

SystemInfoDialog::SystemInfoDialog(QWidget* window, Services services)
    : InfoOverlay(window, "systemInfoDialog", QString::fromUtf8("\xF0\x9F\x92\xBB System Information"), 460),
      services_(std::move(services)) {
  const char* captions[] = {"GPU:", "Screen Resolution:", "Display Scale:", "Performance Rating:"};
  for (int i = 0; i < 4; ++i) {
    if (i == 3) {
      auto* rule = new QFrame(panel());
      rule->setFrameShape(QFrame::HLine);
      rule->setStyleSheet("color:#475569;");
      body()->addWidget(rule);
    }
    auto* row = new QHBoxLayout();
    auto* caption = new QLabel(captions[i], panel());
    caption->setStyleSheet("color:#94a3b8;");
    // The index follows the order of texts in showInfo(), so the two must change together.
    values_[i] = new QLabel(panel());
    values_[i]->setObjectName(QString("systemInfoValue%1").arg(i));
    values_[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(caption);
    row->addStretch(1);
    row->addWidget(values_[i]);
    body()->addLayout(row);
  }
  export_ = new QPushButton("Export as RTF", panel());
  export_->setObjectName("exportRtf");
  connect(export_, &QPushButton::clicked, this, [this] { exportRtf(); });
  body()->addWidget(export_, 0, Qt::AlignRight);
  showInfo(info_);  // "Loading..." and "Testing..." until known
  SystemInfo known = getSystemInfo();
  known.rating = info_.rating;
  showInfo(known);
  // The test blocks the thread it runs on, so the delay gives the dialog a chance to appear first.
  // The id is cleared as soon as the timer fires, leaving nothing for the destructor to cancel.
  testTimer_ = services_.scheduler.singleShot(100, [this] {
    testTimer_ = 0;
    SystemInfo rated = info_;
    rated.rating = runPerformanceTest();
    showInfo(rated);
  });
}

SystemInfoDialog::~SystemInfoDialog() {
  if (testTimer_) services_.scheduler.cancel(testTimer_);
}

void SystemInfoDialog::showInfo(const SystemInfo& info) {
  info_ = info;
  const std::string* texts[] = {&info_.gpu, &info_.screen, &info_.scale, &info_.rating};
  for (int i = 0; i < 4; ++i) values_[i]->setText(QString::fromStdString(*texts[i]));
}

SystemInfo SystemInfoDialog::getSystemInfo() const {
  // Starting from info_ keeps the rating and, when there is no screen, the last screen and scale
  // texts too.
  SystemInfo info = info_;
  info.gpu = services_.gpuName ? services_.gpuName() : "Not available";
  if (const QScreen* screen = parentWidget() ? parentWidget()->screen() : nullptr) {
    // Qt gives the size in device-independent pixels: 1536 × 864 at a ratio of 1.25 is shown as
    // 1920 × 1080.
    const QSize size = screen->size() * screen->devicePixelRatio();
    info.screen = system_info::screenText(size.width(), size.height());
    info.scale = system_info::scaleText(screen->devicePixelRatio());
  }
  return info;
}

std::string SystemInfoDialog::runPerformanceTest() {
  using Clock = std::chrono::steady_clock;
  auto msSince = [](Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); };
  std::vector<int> scores;
  scores.push_back(system_info::passScore(system_info::timeSquareRootPass(), system_info::SQRT_DIVISOR_MS));
  {
    // 1,000 small text elements.
    const auto start = Clock::now();
    // The labels are children of holder and are destroyed with it after the score is taken, so the
    // time covers their creation and not their removal.
    QWidget holder;
    for (int i = 0; i < 1000; ++i) new QLabel(QString("Test %1").arg(i), &holder);
    scores.push_back(system_info::passScore(msSince(start), system_info::ELEMENTS_DIVISOR_MS));
  }
  {
    // 1,000 rectangles of 10 × 10 px at random places on a 500 × 500 surface.
    QImage surface(500, 500, QImage::Format_ARGB32_Premultiplied);
    // A null image, as when its memory cannot be allocated, skips this pass, and the rating is
    // then the mean of the other two.
    if (!surface.isNull()) {
      const auto start = Clock::now();
      QPainter p(&surface);
      QRandomGenerator* random = QRandomGenerator::global();
      for (int i = 0; i < 1000; ++i)
        p.fillRect(random->bounded(500), random->bounded(500), 10, 10, QColor::fromRgb(random->generate()));
      // Painting is finished before the clock is read, so its full cost counts.
      p.end();
      scores.push_back(system_info::passScore(msSince(start), system_info::DRAWING_DIVISOR_MS));
    }
  }
  return system_info::rating(scores);
}

void SystemInfoDialog::exportRtf() {
  // GPU and screen are gathered again at the click, but the rating is the one shown: an export
  // before the test has run says "Testing...".
  const std::string text = system_info::rtf(getSystemInfo());
  // A failed export does nothing visible.
  services_.picker.saveFile({"Rich Text Format", "rtf", "Export System Information"}, system_info::RTF_FILE_NAME,
                            [write = services_.write, text](std::optional<std::string> path) {
                              // The callback holds copies of write and text and not the dialog, so
                              // it does not depend on the dialog still being open. Without a path
                              // nothing is written.
                              if (path && write) write(*path, text);
                            });
}

}  // namespace tival
