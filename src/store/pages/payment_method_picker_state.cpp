/*
 * Offers the payment methods named in the configuration and hands the chosen one back to whoever
 * opened the dialog. The constructor parses the lists and preselects a method, select moves the
 * choice, and pay or close pops the dialog. showPaymentMethodPicker awaits that result and tells
 * the two endings apart by the type of the value.
 */
#include "store/pages/payment_method_picker_state.h"

#include "api/config_consts.h"
#include "core/locale_model.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "store/pages/payment_page_state.h"

#include <QFile>

PaymentMethodPickerState::PaymentMethodPickerState(QObject *parent)
    : QObject(parent)
    , m_methods(methodList(configValue(QStringLiteral("payment_methods"))))
{
    // Only a method on offer can be recommended.
    for (const QString &method : methodList(configValue(QStringLiteral("rec_payment_methods"))))
        if (m_methods.contains(method))
            m_recommended << method;
    // The first method is preselected so that pay has a result at once; with none on offer the
    // selection stays empty.
    if (!m_methods.isEmpty())
        m_selected = m_methods.first();
}

QStringList PaymentMethodPickerState::methodList(const QString &text)
{
    QStringList out;
    // Splitting an empty string would give a list with one empty entry, which would then count as
    // a method.
    if (text.isEmpty())
        return out;
    for (const QString &part : text.toLower().split(QLatin1Char('|')))
        out << part.trimmed();
    return out;
}

bool PaymentMethodPickerState::numberedDescription() const
{
    return PaymentPageState::isNumberedText(
        LocaleModel::instance().translate(QStringLiteral("payment_method_desc")));
}

QVariantMap PaymentMethodPickerState::labels() const
{
    QVariantMap out;
    for (const char *key :
        { "payment_method_title", "payment_method_desc", "payment_method_empty", "recommended", "plan_pay" })
        out.insert(QLatin1String(key), LocaleModel::instance().translate(QLatin1String(key)));
    return out;
}

void PaymentMethodPickerState::select(const QString &method)
{
    // Choosing the same method again emits no signal, and a name that is not on offer leaves the
    // selection as it is.
    if (method == m_selected || !m_methods.contains(method))
        return;
    m_selected = method;
    Q_EMIT selectedMethodChanged();
}

void PaymentMethodPickerState::pay()
{
    // With no method to choose, the dialog stays open.
    if (!m_selected.isEmpty())
        popDialogState(this, m_selected);
}

void PaymentMethodPickerState::close()
{
    popDialogState(this, QVariant());
}

QString PaymentMethodPickerState::imageFor(const QString &method)
{
    const QString name = method == QLatin1String("creditcard") ? QStringLiteral("card") : method;
    return QStringLiteral("assets/images/themes/korvinet/") + name + QStringLiteral(".png");
}

QString PaymentMethodPickerState::imageUrl(const QString &method)
{
    const QString path = imageFor(method);
    // QFile finds resources under ":/", while QML loads them by a "qrc:/" URL.
    return QFile::exists(QStringLiteral(":/") + path) ? QStringLiteral("qrc:/") + path : QString();
}

QString PaymentMethodPickerState::labelFor(const QString &method)
{
    return LocaleModel::instance().translate(QStringLiteral("payment_method_") + method);
}

QCoro::Task<std::optional<QString>> showPaymentMethodPicker()
{
    QCoro::Task<QVariant> shown
        = DialogHost::instance().show(QStringLiteral("PaymentMethodPicker"), new PaymentMethodPickerState);
    const QVariant chosen = co_await std::move(shown);
    // close pops an invalid QVariant, which toString would turn into an empty string; the type
    // check makes it nullopt.
    if (chosen.metaType() != QMetaType::fromType<QString>())
        co_return std::nullopt;
    co_return chosen.toString();
}
