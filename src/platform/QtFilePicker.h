#pragma once
#include "ports/FilePicker.h"

class QWidget;

namespace tival {

class FileService;

// The platform's own open and save dialogs. A chosen path is granted to the
// file service before it is reported.
class QtFilePicker final : public FilePicker {
 public:
  QtFilePicker(QWidget* parent, FileService& files) : parent_(parent), files_(files) {}

  void openFile(const FileKind& kind, Done done) override;
  void saveFile(const FileKind& kind, const std::string& defaultName, Done done) override;

 private:
  QWidget* parent_;
  FileService& files_;
};

}  // namespace tival
