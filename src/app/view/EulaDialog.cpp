/*
 * Shows the agreement in a scrolling text view and reports the user's choice as the dialog's
 * result. The text is read from a built-in resource during construction. The two buttons lead
 * straight to accept and reject, so the dialog stores no decision and its opener acts on the
 * result.
 */
#include "app/view/EulaDialog.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace tival {

EulaDialog::EulaDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("eulaDialog");
  setWindowTitle(tr("End User License Agreement"));
  setModal(true);
  resize(720, 620);
  setStyleSheet("QDialog{background:#1e293b;} QLabel{color:#60a5fa;font-size:16px;font-weight:bold;}"
                "QTextBrowser{background:#0f172a;color:#e2e8f0;border:1px solid #334155;font-size:13px;}"
                "QPushButton{color:#e2e8f0;background:rgba(148,163,184,0.2);border:none;border-radius:4px;"
                "padding:6px 18px;} QPushButton#eulaAccept{background:#3b82f6;color:white;}");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 20);
  auto* title = new QLabel(tr("End User License Agreement"), this);
  layout->addWidget(title);
  text_ = new QTextBrowser(this);
  QFile file(":/text/EULA.txt");
  if (file.open(QIODevice::ReadOnly | QIODevice::Text)) text_->setPlainText(QString::fromUtf8(file.readAll()));
  // The stretch factor gives the text all spare height; the title and the buttons keep their own.
  layout->addWidget(text_, 1);
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  cancel_ = new QPushButton(tr("Cancel"), this);
  cancel_->setObjectName("eulaCancel");
  accept_ = new QPushButton(tr("I Accept"), this);
  accept_->setObjectName("eulaAccept");
  row->addWidget(cancel_);
  row->addWidget(accept_);
  layout->addLayout(row);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(accept_, &QPushButton::clicked, this, &QDialog::accept);
}

// Reads the text back from the view, so it is what the user sees and not the bytes of the
// resource.
QString EulaDialog::agreementText() const { return text_->toPlainText(); }

}  // namespace tival
