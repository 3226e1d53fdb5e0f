#include "app/kelwick/NativeAppDialogs.h"

#include <QFileDialog>
#include <QStandardPaths>
#include <memory>

#include "support/async/NativeAsyncResult.h"

namespace kw {

namespace {

using Chosen = std::optional<std::filesystem::path>;

// Opens the dialog (window-modal, the loop keeps running) and answers what
// the user chose; the dialog deletes itself when closed.
Task<Chosen> run(QFileDialog* dialog) {
  auto box = std::make_shared<NativeAsyncResult<Chosen>>();
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QFileDialog::finished, [box, dialog](int result) {
    Chosen chosen;
    if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
      chosen = dialog->selectedFiles().front().toStdString();
    }
    box->finish(chosen);
  });
  dialog->open();
  co_return co_await NativeAsyncResult<Chosen>::Awaiter(*box);
}

}  // namespace

Task<std::vector<std::filesystem::path>> chooseCalendarFiles(QWidget* parent, std::string message) {
  using Files = std::vector<std::filesystem::path>;
  auto* dialog = new QFileDialog(parent, QString::fromStdString(message));
  dialog->setFileMode(QFileDialog::ExistingFiles);
  dialog->setNameFilter("iCalendar (*.ics)");
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto box = std::make_shared<NativeAsyncResult<Files>>();
  QObject::connect(dialog, &QFileDialog::finished, [box, dialog](int result) {
    Files files;
    if (result == QDialog::Accepted) {
      for (const QString& file : dialog->selectedFiles()) files.emplace_back(file.toStdString());
    }
    box->finish(files);
  });
  dialog->open();
  co_return co_await NativeAsyncResult<Files>::Awaiter(*box);
}

Task<Chosen> chooseFolder(QWidget* parent, std::string message, std::string prompt,
                          std::optional<std::filesystem::path> start) {
  auto* dialog = new QFileDialog(parent, QString::fromStdString(message));
  dialog->setFileMode(QFileDialog::Directory);
  if (start) dialog->setDirectory(QString::fromStdString(start->string()));
  dialog->setOption(QFileDialog::ShowDirsOnly);
  if (!prompt.empty()) dialog->setLabelText(QFileDialog::Accept, QString::fromStdString(prompt));
  co_return co_await run(dialog);
}

Task<Chosen> chooseSaveFile(QWidget* parent, std::string proposedName) {
  auto* dialog = new QFileDialog(parent);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setNameFilter("JSON (*.json)");
  dialog->setDefaultSuffix("json");
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!documents.isEmpty()) dialog->setDirectory(documents);
  dialog->selectFile(QString::fromStdString(proposedName));
  co_return co_await run(dialog);
}

}  // namespace kw
