#!/bin/sh
# Takes a screenshot of Qt Designer's widget box with the library's "Kex Moor" group, on a private
# X server: sh scripts/designer_screenshot.sh [build folder]  ->  <build>/screenshots/designer_widget_box.png
# Designer runs with a settings folder of its own (standard groups folded, no start-up dialog), so
# the user's Designer settings are untouched. Needs Xvfb, xwininfo and ImageMagick's import.
set -e
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.config/QtProject" "$build/screenshots"
cat > "$home/.config/QtProject/Designer.conf" <<'CONF'
[General]
newFormDialog\ShowOnStartup=false

[WidgetBox]
Closed%20categories=Layouts, Spacers, Buttons, Item Views (Model-Based), Item Widgets (Item-Based), Containers, Input Widgets, Display Widgets
CONF
cat > "$home/shot.sh" <<SHOT
#!/bin/sh
HOME="$home" QT_PLUGIN_PATH="$build/qtplugins" /usr/lib/qt6/bin/designer >"$home/designer.log" 2>&1 &
pid=\$!
# Wait for Designer's main window, then give it a moment to lay out its docks.
for _ in \$(seq 1 300); do
  xwininfo -root -tree 2>/dev/null | grep -q "Qt Designer" && break
  sleep 0.1
done
sleep 2
import -window root -crop 640x400+0+0 "$build/screenshots/designer_widget_box.png"
kill \$pid
SHOT
sh "$here/../tests/common/run_xvfb.sh" sh "$home/shot.sh"
echo "$build/screenshots/designer_widget_box.png"
