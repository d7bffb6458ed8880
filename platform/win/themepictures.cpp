// Pictures from the desktop's icon theme: the commands' toolbar buttons and menu entries, the
// program's icon and the big icons of the boxes. The names come from the resource tables
// (RegisterCommandPictures, RegisterThemeIcons); a picture drawn here stands in where the theme
// has none.
#include "platform/win/themepictures.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>

#include "platform/themenames.h"
#include "platform/win/internal.h"

namespace {
// The theme used when the desktop names none that has the standard icons (a bare X server, the
// offscreen platform) and for names the desktop's own theme lacks.
const char* const kDefaultTheme = "breeze";

bool ThemeInstalled(const QString& name) {
  for (const QString& dir : QIcon::themeSearchPaths())
    if (QFileInfo::exists(QDir(dir).filePath(name + "/index.theme"))) return true;
  return false;
}

// The folders of icon themes the desktop standard names (the offscreen platform knows none).
void AddStandardThemeFolders() {
  QStringList paths = QIcon::themeSearchPaths();
  QStringList dirs;
  const QString home = QDir::homePath();
  const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
  dirs << (dataHome.isEmpty() ? home + "/.local/share" : QString::fromLocal8Bit(dataHome)) + "/icons";
  dirs << home + "/.icons";
  const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
  for (const QString& d : QString::fromLocal8Bit(dataDirs.isEmpty() ? QByteArray("/usr/local/share:/usr/share") : dataDirs)
                              .split(':', Qt::SkipEmptyParts))
    dirs << d + "/icons";
  for (const QString& d : dirs)
    if (!paths.contains(d) && QFileInfo(d).isDir()) paths << d;
  QIcon::setThemeSearchPaths(paths);
}

// The theme is chosen when the first picture is asked for: looking for the standard icons loads
// the theme's index and the icon engines, which a run that shows no window never needs.
void ChooseIconTheme() {
  static bool chosen = false;
  if (chosen || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  chosen = true;
  if (!ThemeInstalled(kDefaultTheme)) AddStandardThemeFolders();
  if (ThemeInstalled(kDefaultTheme)) {
    if (!QIcon::hasThemeIcon(QStringLiteral("document-open"))) QIcon::setThemeName(kDefaultTheme);
    QIcon::setFallbackThemeName(kDefaultTheme);
  }
}

QIcon FromTheme(const char* name) {
  if (!name) return QIcon();
  ChooseIconTheme();
  return QIcon::fromTheme(QString::fromLatin1(name));
}

// The boxes' big icons come from the style: it answers them from the theme table.
class ThemeIconStyle : public QProxyStyle {
public:
  using QProxyStyle::QProxyStyle;
  QIcon standardIcon(StandardPixmap sp, const QStyleOption* opt, const QWidget* w) const override {
    UINT id = 0;
    switch (sp) {
      case SP_MessageBoxCritical: id = IDI_ERROR_ICON; break;
      case SP_MessageBoxWarning: id = IDI_WARNING_ICON; break;
      case SP_MessageBoxInformation: id = IDI_INFORMATION_ICON; break;
      case SP_MessageBoxQuestion: id = IDI_QUESTION_ICON; break;
      default: break;
    }
    if (id) {
      QIcon themed = FromTheme(FindThemeIcon(id));
      if (!themed.isNull()) return themed;
    }
    return QProxyStyle::standardIcon(sp, opt, w);
  }
};
}  // namespace

void UseIconTheme() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  if (!dynamic_cast<ThemeIconStyle*>(QApplication::style())) QApplication::setStyle(new ThemeIconStyle);
}

QIcon ThemeIcon(UINT iconId) { return FromTheme(FindThemeIcon(iconId)); }

QIcon DrawnCommandPicture(const CString& tip, int cx, int cy) {
  // The first letters of the entry's text on a small tile.
  QPixmap pm(cx, cy);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QColor base = QColor::fromHsv(static_cast<int>(qHash(ToQ(tip)) % 360), 90, 200);
  p.setBrush(base);
  p.setPen(base.darker(150));
  p.drawRoundedRect(QRectF(0.5, 0.5, cx - 1, cy - 1), 3, 3);
  QFont f = QApplication::font();
  f.setPixelSize(std::max(7, cy - 7));
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::black);
  p.drawText(QRect(0, 0, cx, cy), Qt::AlignCenter, ToQ(tip).left(2));
  return QIcon(pm);
}

QIcon CommandPicture(UINT commandId, const CString& tip, int cx, int cy) {
  QIcon themed = FromTheme(FindCommandPicture(commandId));
  return themed.isNull() ? DrawnCommandPicture(tip, cx, cy) : themed;
}

QIcon MenuPicture(UINT commandId) { return FromTheme(FindCommandPicture(commandId)); }
