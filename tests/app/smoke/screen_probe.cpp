// Grabs the whole X screen, saves it as PNG and succeeds when it is not blank: a window with
// photographs shows many colours, and no single colour covers nearly all of the screen.
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  if (argc < 2) return 2;
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return 2;
  const QImage shot = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
  shot.save(QString::fromLocal8Bit(argv[1]));
  QHash<QRgb, int> counts;
  for (int y = 0; y < shot.height(); y += 2) {
    for (int x = 0; x < shot.width(); x += 2) ++counts[shot.pixel(x, y)];
  }
  int samples = 0, largest = 0;
  for (int count : counts) {
    samples += count;
    if (count > largest) largest = count;
  }
  std::printf("screen %dx%d: %lld colours, the commonest covers %.1f%%\n", shot.width(),
              shot.height(), static_cast<long long>(counts.size()),
              samples > 0 ? 100.0 * largest / samples : 0.0);
  const bool blank = counts.size() < 200 || largest > samples * 0.9;
  return blank ? 1 : 0;
}
