// draw_pictures.cc - draws the desktop application's pictures into res/:
// the splash screen, the instruction panel, the PROCESS COMPLETED and
// PROCESS INTERRUPTED banners and the icon.  Run once by hand (the results
// are kept in the repository, so that builds do not depend on the fonts of
// the build machine):
//   cmake --build build --target lumiro-draw-pictures
//   QT_QPA_PLATFORM=offscreen build/app/lumiro-draw-pictures res
#include <QColor>
#include <QDir>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

// Qt quietly substitutes another family when one of these is not installed, so the machine that
// draws the pictures needs both.
const char* const kSerif = "TeX Gyre Termes";
const char* const kSans = "Liberation Sans";

// The size is in pixels, not points, so the text fills the same part of an image whatever
// resolution the platform reports.
QFont Font(const char* family, int pixelSize, bool bold = false) {
  QFont font(family);
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

// The directory must already exist: nothing here creates it, and a failed write is reported on
// standard error and returned as false.
bool Save(const QImage& image, const QString& dir, const char* name) {
  const QString path = QDir(dir).filePath(name);
  // Quality 0 asks Qt's PNG writer for its strongest compression. PNG is lossless, so this costs
  // time and no detail.
  if (!image.save(path, "PNG", 0)) {
    std::fprintf(stderr, "draw_pictures: cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s %dx%d\n", qPrintable(path), image.width(), image.height());
  return true;
}

// 1024 x 768, black: the name and the subject in the middle, the two hints
// in the lower-left corner.
QImage Splash() {
  QImage image(1024, 768, QImage::Format_RGB888);
  // A new QImage holds undefined pixels, so the fill has to come before any drawing.
  image.fill(Qt::black);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);

  p.setFont(Font(kSerif, 150, true));
  p.setPen(QColor(245, 245, 245));
  // Aligned to the bottom of a box that ends at row 379, the name stays just above the rule at row
  // 402 if the font size changes.
  p.drawText(QRect(0, 190, 1024, 190), Qt::AlignHCenter | Qt::AlignBottom, "Lumiro");

  p.setPen(QColor(200, 160, 60));
  // 400 pixels wide and centred: 312 and 712 are both 200 from the middle column, 512.
  p.drawLine(312, 402, 712, 402);

  p.setFont(Font(kSerif, 42));
  p.setPen(QColor(210, 210, 210));
  p.drawText(QRect(0, 420, 1024, 60), Qt::AlignHCenter | Qt::AlignTop,
             "Optical Character Recognition");

  p.setFont(Font(kSans, 20));
  p.setPen(QColor(150, 150, 150));
  // Given a point, drawText places the baseline there, not the top of the text. The second hint's
  // baseline at 736 leaves 32 pixels below it, equal to the left margin.
  p.drawText(QPoint(32, 704), "Double-click to open");
  p.drawText(QPoint(32, 736), "Press Esc to exit");
  return image;
}

// 173 x 578: what each command does, and the limits of the recognition.
QImage Instructions() {
  QImage image(173, 578, QImage::Format_RGB888);
  image.fill(QColor(250, 248, 238));
  QPainter p(&image);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setPen(QColor(150, 140, 110));
  // A one-pixel outline covers one column and one row more than the given size, so 172 by 577
  // reaches the last pixels of the 173 by 578 image.
  p.drawRect(0, 0, 172, 577);

  // 10 + 153 + 10 = 173, which leaves equal margins on both sides.
  const int left = 10, width = 153;
  // The top of the next piece of text. Both lambdas capture it by reference and move it down, so
  // the order of the calls is the order on the panel.
  int y = 16;
  // Takes 30 rows in all: 24 for the text, with the rule drawn 4 above their end, and 6 of space
  // below.
  auto heading = [&](const QString& text, const QColor& colour) {
    p.setFont(Font(kSans, 15, true));
    p.setPen(colour);
    p.drawText(QRect(left, y, width, 20), Qt::AlignHCenter | Qt::AlignTop, text);
    y += 24;
    p.setPen(colour.lighter(140));
    p.drawLine(left + 10, y - 4, left + width - 10, y - 4);
    y += 6;
  };
  auto item = [&](const QString& command, const QString& text) {
    p.setFont(Font(kSans, 14, true));
    p.setPen(QColor(20, 40, 110));
    p.drawText(QRect(left, y, width, 20), Qt::AlignLeft | Qt::AlignTop, command);
    y += 20;
    p.setFont(Font(kSans, 13));
    p.setPen(QColor(30, 30, 30));
    // Measures the wrapped height with the painter's current font, so the font must be set first
    // and the flags must match those of the drawing call. The 400 is only room to measure in; the
    // real height moves y.
    const QRect bounds = p.boundingRect(QRect(left, y, width, 400),
                                        Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
    p.drawText(QRect(left, y, width, bounds.height()),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
    y += bounds.height() + 20;
  };

  heading("INSTRUCTIONS", QColor(20, 40, 110));
  item("Browse", "Locates the 8-bit bitmap (.bmp) of the page to be recognised.");
  item("Recognise Text",
       "Recognises the text of the page and appends it to the file recognition.txt in your "
       "home folder.");
  item("View Result", "Shows the recognised text in your text editor.");
  item("ClearData", "Clears the previous contents of recognition.txt.");
  y += 12;
  heading("WARNING", QColor(150, 20, 20));
  p.setFont(Font(kSans, 13));
  p.setPen(QColor(30, 30, 30));
  // The warning gets whatever height is left above a 10-pixel bottom margin, so longer items above
  // leave it less room.
  p.drawText(QRect(left, y, width, 578 - y - 10), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
             "This demonstration works only for characters that do not touch each other, and "
             "only for the Times New Roman font.");
  return image;
}

// Two centred lines of capitals on light grey.
QImage Banner(int width, int height, const QString& first, const QString& second,
              const QColor& colour) {
  QImage image(width, height, QImage::Format_RGB888);
  image.fill(QColor(212, 208, 200));
  QPainter p(&image);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(Font(kSans, 27, true));
  p.setPen(colour);
  // The two boxes meet at the middle and the text is pushed towards it from both sides. At height
  // 84 the first covers rows 4 to 43 and the second starts at row 44.
  p.drawText(QRect(0, 4, width, height / 2 - 2), Qt::AlignHCenter | Qt::AlignBottom, first);
  p.drawText(QRect(0, height / 2 + 2, width, height / 2 - 4), Qt::AlignHCenter | Qt::AlignTop,
             second);
  return image;
}

// A page with a large serif L and lines of text, at any size.
QImage Icon(int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // All coordinates below are on a 32-unit grid: s is 0.5 for the 16-pixel icon, 1 for 32 and 4
  // for 128.
  const double s = size / 32.0;
  // The page with a folded corner.
  QPainterPath page;
  page.moveTo(5 * s, 1.5 * s);
  page.lineTo(21 * s, 1.5 * s);
  page.lineTo(27 * s, 7.5 * s);
  page.lineTo(27 * s, 30.5 * s);
  page.lineTo(5 * s, 30.5 * s);
  page.closeSubpath();
  // Without the lower limit of 1, the outline would be half a pixel wide at size 16 and fade to
  // grey.
  p.setPen(QPen(QColor(40, 40, 40), std::max(1.0, s)));
  p.setBrush(Qt::white);
  p.drawPath(page);
  p.setBrush(QColor(192, 192, 192));
  p.drawPolygon(
      QPolygonF({QPointF(21 * s, 1.5 * s), QPointF(21 * s, 7.5 * s), QPointF(27 * s, 7.5 * s)}));
  // The letter.
  p.setFont(Font(kSerif, static_cast<int>(20 * s), true));
  p.setPen(QColor(0, 0, 128));
  p.drawText(QRectF(6 * s, 3 * s, 14 * s, 18 * s), Qt::AlignCenter, "L");
  // Lines of text.
  p.setPen(QPen(QColor(128, 128, 128), std::max(1.0, 1.5 * s)));
  for (int i = 0; i < 3; ++i) {
    const double y = (21.5 + 3.5 * i) * s;
    // The lines lie at 21.5, 25 and 28.5 units, below the letter's box, which ends at 21. The
    // third is shorter, like the end of a paragraph.
    p.drawLine(QPointF(8 * s, y), QPointF((i == 2 ? 18 : 24) * s, y));
  }
  return image;
}

// The icon in the 16 standard colours (and transparency), as the desktop's
// small icons are kept.
QImage SixteenColours(const QImage& image) {
  static const QRgb kColours[16] = {0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000,
                                    0xFF000080, 0xFF800080, 0xFF008080, 0xFFC0C0C0,
                                    0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00,
                                    0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF};
  QImage out(image.size(), QImage::Format_Indexed8);
  QList<QRgb> table(std::begin(kColours), std::end(kColours));
  // Becomes entry 16, the value that best starts from below.
  table.append(qRgba(0, 0, 0, 0));
  // The table must be in place before setPixel, which refuses an index the table does not have.
  out.setColorTable(table);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb c = image.pixel(x, y);
      int best = 16;  // transparent
      // An indexed pixel here is either opaque or fully transparent, so the smooth edges are cut
      // at half: alpha 127 vanishes, 128 takes a colour.
      if (qAlpha(c) >= 128) {
        int bestDistance = 1 << 30;
        for (int i = 0; i < 16; ++i) {
          const int dr = qRed(c) - qRed(kColours[i]), dg = qGreen(c) - qGreen(kColours[i]),
                    db = qBlue(c) - qBlue(kColours[i]);
          const int d = dr * dr + dg * dg + db * db;
          // The comparison is strict, so the earlier entry wins a tie. Grey 160 is 32 away per
          // channel from both 192 and 128 and becomes index 7, the lighter grey.
          if (d < bestDistance) bestDistance = d, best = i;
        }
      }
      out.setPixel(x, y, static_cast<uint>(best));
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  // Qt needs the application object before fonts can be used, so it is made even ahead of the
  // argument check.
  QGuiApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: lumiro-draw-pictures OUTPUT-DIRECTORY\n");
    return 2;
  }
  const QString dir = QString::fromLocal8Bit(argv[1]);
  // The chain stops at the first picture that cannot be written; those before it stay on disk and
  // the exit code is 1. The two small icons are reduced to the palette, while the 128-pixel one
  // keeps full colour and soft edges.
  const bool ok =
      Save(Splash(), dir, "splash.png") && Save(Instructions(), dir, "instructions.png") &&
      Save(Banner(286, 84, "PROCESS", "COMPLETED", QColor(0, 150, 0)), dir, "completed.png") &&
      Save(Banner(287, 85, "PROCESS", "INTERRUPTED", QColor(210, 0, 0)), dir, "interrupted.png") &&
      Save(SixteenColours(Icon(32)), dir, "icon-32.png") &&
      Save(SixteenColours(Icon(16)), dir, "icon-16.png") && Save(Icon(128), dir, "lumiro.png");
  return ok ? 0 : 1;
}
