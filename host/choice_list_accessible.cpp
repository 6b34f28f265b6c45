#include "host/choice_list_accessible.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QString>

namespace qbx::host {
namespace {

const char kNamedProperty[] = "qbxNamedChoiceList";

// A named choice list as a reader sees it: a combo box with its own name, the shown entry as
// its value, its open list as its one child, and the actions that open it.
class ChoiceListAccessible : public QAccessibleWidget {
public:
    explicit ChoiceListAccessible(QComboBox* list) : QAccessibleWidget(list, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override {
        const QString name = list()->accessibleName();
        if (t == QAccessible::Name && !name.isEmpty()) return name;
        if (t == QAccessible::Name || t == QAccessible::Value) return list()->currentText();
        return QAccessibleWidget::text(t);
    }

    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(list()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child != nullptr && child->object() == list()->view() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = list()->view()->isVisible();
        return state;
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    void doAction(const QString& action) override {
        if (action != showMenuAction() && action != pressAction()) return;
        if (list()->view()->isVisible()) {
            list()->hidePopup();
        } else {
            list()->showPopup();
        }
    }

private:
    QComboBox* list() const { return static_cast<QComboBox*>(widget()); }
};

// Only the lists named here: every other combo box keeps Qt's own reading.
QAccessibleInterface* ChoiceListFactory(const QString& /*class_name*/, QObject* object) {
    auto* list = qobject_cast<QComboBox*>(object);
    if (list == nullptr || !list->property(kNamedProperty).toBool()) return nullptr;
    return new ChoiceListAccessible(list);
}

}  // namespace

void NameChoiceListForReaders(QComboBox& list, const QString& question) {
    static const bool installed = [] {
        QAccessible::installFactory(&ChoiceListFactory);
        return true;
    }();
    (void)installed;
    list.setProperty(kNamedProperty, true);
    list.setAccessibleName(question);
    list.view()->setAccessibleName(question);
    // Qt keeps the reading it made of the list before (when the list was filled, say) as long
    // as the list lives; dropped, the next question about the list goes through the factory.
    if (QAccessibleInterface* old = QAccessible::queryAccessibleInterface(&list)) {
        if (dynamic_cast<ChoiceListAccessible*>(old) == nullptr) {
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(old));
        }
    }
}

}  // namespace qbx::host
