// korvanel_screenshots SAMPLE_DIR OUTPUT_DIR: the user guide's pictures, taken from the real
// windows. The sample is copied into a temporary folder and driven offscreen as a user would drive
// it (File > Open, the tools, Calculate, the View and Tools commands); every picture is the
// program's own drawing of a window, so the guide shows what the program shows.
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "app/child_frame.h"
#include "app/guarded_application.h"
#include "app/korvanel_app.h"
#include "app/main_frame.h"
#include "app/project_manager.h"
#include "app/qt_services.h"
#include "app/qt_window_host.h"
#include "export/target_sheet.h"
#include "framework/command_ids.h"
#include "framework/prompts.h"
#include "image/raster_image.h"
#include "model/korvanel_doc.h"
#include "model/point_proposals.h"
#include "options/options_sheet.h"
#include "palette.h"
#include "support/marker_scene.h"
#include "views/korvanel_view.h"
#include "views/target_sheet_pdf.h"

namespace korvanel {
namespace {

// Wide enough to read the menus, narrow enough for the guide's column and a small repository.
constexpr int kMaxWidth = 1000;
const QSize kMainWindow(1280, 800);
// The mark the report picture moves: the right-hand roof corner on the second photograph.
constexpr int kSlipImage = 2;
constexpr int kSlipPoint = 6;

class Camera {
 public:
  Camera(CKorvanelApp& app, QString output) : app_(app), output_(std::move(output)) {}

  // Lets every posted event, deferred layout and idle refresh happen, as the event loop would.
  void Settle() {
    for (int k = 0; k < 5; ++k) {
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
      app_.OnIdle();
    }
  }

  bool Save(const QImage& picture, const char* name) {
    QImage out = picture.convertToFormat(QImage::Format_RGB32);
    if (out.width() > kMaxWidth) out = out.scaledToWidth(kMaxWidth, Qt::SmoothTransformation);
    out = ToPalette(out);
    const QString path = output_ + QLatin1Char('/') + QLatin1String(name);
    // Quality 0 is PNG's strongest compression.
    if (!out.save(path, "PNG", 0)) {
      std::fprintf(stderr, "korvanel_screenshots: cannot write %s\n", qPrintable(path));
      ok_ = false;
      return false;
    }
    std::printf("%s %dx%d\n", qPrintable(path), out.width(), out.height());
    return true;
  }

  bool ok() const { return ok_; }

 private:
  CKorvanelApp& app_;
  QString output_;
  bool ok_ = true;
};

CKorvanelView* ImageView(CKorvanelApp& app, int image) {
  for (CChildFrame* frame : app.windows().Frames()) {
    auto* view = dynamic_cast<CKorvanelView*>(frame->view());
    if (view != nullptr && view->imageNumber == image) return view;
  }
  return nullptr;
}

// The photograph's window as tall as the window area and as wide as its photograph then is, in
// front, the photograph fitted to it.
void Enlarge(CKorvanelApp& app, CKorvanelView& view) {
  CChildFrame* frame = app.windows().FrameOf(&view);
  const QRect area = app.mainFrame().mdiArea().viewport()->rect().adjusted(8, 8, -8, -8);
  frame->setGeometry(area);
  app.windows().ActivateFrame(*frame);
  view.ZoomToFit();
  QCoreApplication::sendPostedEvents();
  if (const RasterImage* photo = view.Photograph()) {
    const QSize border = frame->size() - view.viewport()->size();
    const int inside = area.height() - border.height();
    const int width = inside * photo->width() / photo->height() + border.width();
    frame->setGeometry(QRect(area.topLeft(), QSize(std::min(width, area.width()), area.height())));
    view.ZoomToFit();
  }
}

// Window > Tile, every photograph fitted to its window, as the project opened.
void TileAndFit(CKorvanelApp& app) {
  app.ExecuteCommand(cmd::kTile);
  for (CChildFrame* frame : app.windows().Frames()) {
    if (auto* image = dynamic_cast<CKorvanelView*>(frame->view())) image->ZoomToFit();
  }
}

void SendKey(QWidget& widget, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers) {
  QKeyEvent event(type, key, modifiers);
  QCoreApplication::sendEvent(&widget, &event);
}

void Click(QWidget& widget, QPoint at) {
  const QPointF global = widget.mapToGlobal(QPointF(at));
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(&widget, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(&widget, &release);
}

// A message box as the program shows it, alone and at full size, with a plain border standing for
// the frame a window manager would give it (there is none offscreen).
QImage MessagePicture(const MessageRequest& request) {
  QMessageBox box;
  box.setWindowModality(Qt::NonModal);
  box.setWindowTitle(QString::fromStdString(request.caption));
  box.setTextFormat(Qt::PlainText);
  box.setText(QString::fromStdString(request.text));
  box.setIcon(request.icon == MessageIcon::Warning ? QMessageBox::Warning
              : request.icon == MessageIcon::None  ? QMessageBox::NoIcon
                                                   : QMessageBox::Information);
  box.setStandardButtons(QMessageBox::Ok);
  box.show();
  QCoreApplication::processEvents();
  const QImage message = box.grab().toImage();
  box.hide();

  QImage out(message.size() + QSize(2, 2), QImage::Format_RGB32);
  out.fill(QColor(90, 90, 90));
  QPainter painter(&out);
  painter.drawImage(1, 1, message);
  return out;
}

// A message box drawn over the main window's picture where a window manager would centre it.
QImage WithMessage(const QImage& window, const MessageRequest& request) {
  const QImage message = MessagePicture(request);
  QImage out = window.convertToFormat(QImage::Format_RGB32);
  QPainter painter(&out);
  const QPoint at((out.width() - message.width()) / 2, (out.height() - message.height()) / 2);
  painter.fillRect(QRect(at + QPoint(6, 6), message.size()), QColor(0, 0, 0, 70));
  painter.drawImage(at, message);
  return out;
}

// The image window's right-button menu over the part of the main window around it, at full size.
QImage WithImageMenu(CKorvanelApp& app, CKorvanelView& view, QPoint at) {
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
  QCoreApplication::sendEvent(view.viewport(), &event);
  QCoreApplication::processEvents();
  QMenu* menu = app.imageMenu();
  CMainFrame& main = app.mainFrame();
  QImage out = main.grab().toImage().convertToFormat(QImage::Format_RGB32);
  if (menu == nullptr) return out;
  const QImage picture = menu->grab().toImage();
  const QPoint corner = main.mapFromGlobal(menu->pos());
  {
    QPainter painter(&out);
    painter.drawImage(corner, picture);
    painter.setPen(QColor(90, 90, 90));
    painter.drawRect(QRect(corner, picture.size()).adjusted(-1, -1, 0, 0));
  }
  menu->close();
  const QRect around =
      QRect(corner - QPoint(360, 120), picture.size() + QSize(420, 160)).intersected(out.rect());
  return out.copy(around);
}

// Coded targets: the printed sheet as the PDF writer draws it, then a project of photographs of a
// target field after Model > Find Targets, with the message it ends with.
bool TargetPictures(CKorvanelApp& app, CKorvanelDoc& house, ScriptedPrompts& prompts,
                    Camera& camera, const QTemporaryDir& dir) {
  TargetSheetRequest request;
  request.lastId = 11;
  std::string why;
  const std::optional<TargetSheet> sheet = LayOutTargetSheet(request, why);
  if (!sheet) return false;
  constexpr double kPixelsPerMm = 3.0;
  QImage page(static_cast<int>(TargetSheet::kPageWidthMm * kPixelsPerMm),
              static_cast<int>(TargetSheet::kPageHeightMm * kPixelsPerMm), QImage::Format_RGB32);
  page.fill(Qt::white);
  {
    QPainter painter(&page);
    painter.setRenderHint(QPainter::Antialiasing);
    PaintTargetSheetPage(painter, sheet->pages[0], kPixelsPerMm);
    painter.setPen(QColor(160, 160, 160));
    painter.drawRect(page.rect().adjusted(0, 0, -1, -1));
  }
  camera.Save(page, "targets-sheet.png");

  const std::vector<cv::Mat> pictures = test::TargetFieldPictures(DefaultTargetDictionary());
  std::string text = "1123\r\nKorvanel file format 1.0\r\n";
  for (int i = 1; i <= 2; ++i) {
    const cv::Mat& grey = pictures[static_cast<std::size_t>(3 * i)];
    QImage photo(grey.data, grey.cols, grey.rows, static_cast<qsizetype>(grey.step),
                 QImage::Format_Grayscale8);
    const QString name = dir.filePath(QStringLiteral("field%1.bmp").arg(i));
    if (!photo.convertToFormat(QImage::Format_RGB888).save(name, "BMP")) return false;
    text += "0\r\nBITMAP\r\n2\r\n" + std::to_string(i) + "\r\n5\r\n" + name.toStdString() +
            "\r\n0\r\nFOCALLENGTH\r\n2\r\n" + std::to_string(i) + "\r\n400\r\n" +
            std::to_string(test::kTargetFieldFocal * 35.0 / test::kTargetFieldWidth) + "\r\n";
  }
  text += "0\r\nEOF\r\n";
  // The house goes first: its copy's changes are of no interest.
  house.SetModifiedFlag(false);
  app.projects().CloseProject(house);
  camera.Settle();
  const std::string project = dir.filePath(QStringLiteral("field.kpf")).toStdString();
  QFile file(QString::fromStdString(project));
  if (!file.open(QIODevice::WriteOnly) || file.write(text.c_str()) < 0) return false;
  file.close();
  prompts.Push(std::vector<std::string>{project});
  app.ExecuteCommand(cmd::kFileOpen);
  camera.Settle();
  TileAndFit(app);
  camera.Settle();
  prompts.ClearRecord();
  // The dialog's own choices: 4X4_50, centres from point 1.
  QTimer::singleShot(0, [] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->accept();
  });
  app.ExecuteCommand(cmd::kFindTargets);
  camera.Settle();
  const std::vector<MessageRequest> found = prompts.messages();
  prompts.ClearRecord();
  if (found.empty()) return false;
  CKorvanelView* view = ImageView(app, 1);
  if (view == nullptr) return false;
  Enlarge(app, *view);
  camera.Settle();
  camera.Save(WithMessage(app.mainFrame().grab().toImage(), found.back()), "targets-found.png");
  return true;
}

int Run(const QString& sample, const QString& output) {
  QTemporaryDir dir;
  if (!dir.isValid() || !QDir().mkpath(output)) return 1;
  // The copy is what the program edits and calculates; the sample itself is never written.
  for (const QString& name : QDir(sample).entryList({"house.kpf", "house*.jpg"}, QDir::Files)) {
    if (!QFile::copy(sample + QLatin1Char('/') + name, dir.filePath(name))) return 1;
  }
  const std::string project = dir.filePath(QStringLiteral("house.kpf")).toStdString();

  ScriptedPrompts prompts;
  CKorvanelApp app(AppOptions{&prompts});
  if (!app.InitInstance({QStringLiteral("korvanel"), QStringLiteral("--no-splash")})) return 1;
  Camera camera(app, output);
  CMainFrame& main = app.mainFrame();
  // The offscreen screen is small; the window gets its size before the project tiles into it.
  main.resize(kMainWindow);
  camera.Settle();
  prompts.Push(std::vector<std::string>{project});
  app.ExecuteCommand(cmd::kFileOpen);
  CKorvanelDoc* doc = app.ActiveDocument();
  if (doc == nullptr || doc->GetImageCount() < 2) {
    std::fprintf(stderr, "korvanel_screenshots: cannot open %s\n", project.c_str());
    return 1;
  }
  camera.Settle();
  camera.Save(main.grab().toImage(), "main-window.png");

  // The sample fits to a fraction of a pixel: its calculation has nothing to report.
  app.ExecuteCommand(cmd::kCalculate);
  camera.Settle();
  for (const MessageRequest& m : prompts.messages())
    std::fprintf(stderr, "korvanel_screenshots: the sample reported: %s\n", m.text.c_str());
  if (!doc->cameras[0].IsSolved()) return 1;

  // Marking: the point tool on one photograph, a few points selected and numbered, and the
  // epipolar lines that Shift shows on a calculated project.
  CKorvanelView* view = ImageView(app, 2);
  if (view == nullptr) return 1;
  Enlarge(app, *view);
  app.ExecuteCommand(cmd::kPointTool);
  doc->settings.showPointNumbers = 1;
  for (int p : {1, 4, 9, 12}) {
    if (doc->IsPointSet(2, p)) view->selection().points.Select(p);
  }
  view->Redraw();
  camera.Settle();
  SendKey(*view, QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
  camera.Save(main.grab().toImage(), "marking.png");
  SendKey(*view, QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
  view->selection().points.Clear();
  doc->settings.showPointNumbers = 0;
  app.ExecuteCommand(cmd::kPickTool);

  // Residual vectors, magnified far beyond the default: the sample's marks fit to a fraction of
  // a pixel.
  view = ImageView(app, 1);
  if (view == nullptr) return 1;
  Enlarge(app, *view);
  const double magnification = doc->settings.residualMagnification;
  doc->settings.residualMagnification = 200.0;
  camera.Settle();
  SendKey(*view, QEvent::KeyPress, Qt::Key_E, Qt::NoModifier);
  camera.Save(main.grab().toImage(), "residuals.png");
  SendKey(*view, QEvent::KeyPress, Qt::Key_E, Qt::NoModifier);
  doc->settings.residualMagnification = magnification;

  // Proposals: a door corner marked again on photograph 1 after its marks left the others,
  // shown on photograph 2 with their rings.
  {
    constexpr int kCorner = 13;
    const ImagePoint corner = doc->marks.At(1, kCorner);
    for (int i = 1; i <= doc->imageCount; ++i) doc->DeletePoint(i, kCorner);
    doc->EndUserAction();
    const int added = doc->AddPointAtNextNumber(1, corner.x, corner.y);
    doc->EndUserAction();
    ShowProposals(*doc, added);
    view = ImageView(app, 2);
    if (view == nullptr || doc->proposals.empty()) return 1;
    Enlarge(app, *view);
    app.ExecuteCommand(cmd::kPointTool);
    for (const Proposal& proposal : doc->proposals) {
      if (proposal.photograph != 2) continue;
      view->SetZoom(3.0);
      const QPoint at = view->ImageToWindow(proposal.match.position.x, proposal.match.position.y);
      view->ScrollTo(view->ScrollOffset() + at -
                     QPoint(view->viewport()->width() / 2, view->viewport()->height() / 2));
    }
    doc->UpdateAllViews(nullptr, 0);
    camera.Settle();
    camera.Save(main.grab().toImage(), "proposals.png");
    doc->proposals.clear();
    doc->Undo();
    doc->Undo();
    view->ZoomToFit();
    app.ExecuteCommand(cmd::kPickTool);
  }

  app.ExecuteCommand(cmd::k3DViewer);
  camera.Settle();
  if (CChildFrame* frame = app.windows().ActiveFrame()) {
    frame->setGeometry(QRect(20, 20, 800, 600));
    camera.Settle();
    camera.Save(frame->grab().toImage(), "viewer-3d.png");
  }

  // Selecting a line with the pick tool, and the right button's menu with what it may set: the
  // front wall's foot.
  view = ImageView(app, 1);
  if (view == nullptr) return 1;
  Enlarge(app, *view);
  app.ExecuteCommand(cmd::kPickTool);
  camera.Settle();
  const LineRecord& foot = doc->lines[0];
  const ImagePoint a = doc->marks.At(1, foot.pointA), b = doc->marks.At(1, foot.pointB);
  const QPoint middle = view->ImageToWindow((a.x + b.x) / 2, (a.y + b.y) / 2);
  Click(*view->viewport(), middle);
  camera.Settle();
  camera.Save(WithImageMenu(app, *view, middle), "image-menu.png");
  view->selection().Clear();
  view->Redraw();

  // The table in the frame a user sets: the foot as the X axis, the front's left edge as the Z
  // axis, its lower corner as the origin; the sample's scale line gives millimetres.
  doc->SetXAxisLine(1);
  doc->SetZAxisLine(2);
  doc->SetOriginPoint(foot.pointA);
  app.ExecuteCommand(cmd::kTable);
  camera.Settle();
  if (CChildFrame* frame = app.windows().ActiveFrame()) {
    // As wide as the table opened, short enough for the guide.
    frame->setGeometry(QRect(40, 40, frame->width(), 440));
    camera.Settle();
    camera.Save(frame->grab().toImage(), "table.png");
  }

  COptionsSheet sheet(*doc, &main);
  sheet.setWindowModality(Qt::NonModal);
  sheet.show();
  camera.Settle();
  camera.Save(sheet.grab().toImage(), "options.png");
  sheet.hide();

  // Last, the report: one mark moved off its corner, as a slip of the mouse would, so that the
  // calculation has something to say; drawn over the photograph windows it redrew, with the
  // status bar's "Done".
  for (CChildFrame* frame : app.windows().Frames()) {
    if (dynamic_cast<CKorvanelView*>(frame->view()) == nullptr) app.windows().DestroyFrame(*frame);
  }
  TileAndFit(app);
  camera.Settle();
  prompts.ClearRecord();
  const ImagePoint slipped = doc->marks.At(kSlipImage, kSlipPoint);
  doc->SetPoint(kSlipImage, kSlipPoint, slipped.x + 14.0, slipped.y + 9.0);
  doc->UpdateAllViews(nullptr, 0);
  app.ExecuteCommand(cmd::kCalculate);
  camera.Settle();
  const std::vector<MessageRequest> report = prompts.messages();
  prompts.ClearRecord();
  if (report.empty()) {
    std::printf("the calculation reported nothing: report.png shows the windows only\n");
    camera.Save(main.grab().toImage(), "report.png");
  } else {
    camera.Save(MessagePicture(report.back()), "report.png");
  }

  if (!TargetPictures(app, *doc, prompts, camera, dir)) {
    std::fprintf(stderr, "korvanel_screenshots: the target pictures could not be made\n");
    return 1;
  }

  for (const MessageRequest& m : prompts.messages())
    std::fprintf(stderr, "korvanel_screenshots: unexpected message: %s\n", m.text.c_str());
  return camera.ok() && prompts.messages().empty() ? 0 : 1;
}

}  // namespace
}  // namespace korvanel

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: korvanel_screenshots SAMPLE_DIR OUTPUT_DIR\n");
    return 2;
  }
  // The same pictures on every machine: offscreen, no desktop scaling, no user settings.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  for (const char* scaling : {"QT_SCALE_FACTOR", "QT_FONT_DPI", "QT_SCREEN_SCALE_FACTORS",
                              "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_ENABLE_HIGHDPI_SCALING"})
    qunsetenv(scaling);
  QTemporaryDir config;
  if (!config.isValid()) return 1;
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
  const QString sample = QString::fromLocal8Bit(argv[1]);
  const QString output = QString::fromLocal8Bit(argv[2]);
  int result = 1;
  {
    korvanel::GuardedApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QString::fromLatin1(korvanel::kSettingsOrganisation));
    QCoreApplication::setApplicationName(QString::fromLatin1(korvanel::kSettingsApplication));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    QApplication::setFont(font);
    result = korvanel::Run(sample, output);
  }
  return result;
}
