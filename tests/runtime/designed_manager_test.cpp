// A host form that stores its plugin manager as designed contents: the manager is created by
// class name, receives its settings and registrations, has its events bound to the form's
// handlers by name, and runs its start-up once the form is read.

#include "kxDataModule.h"
#include "kxEvents.h"
#include "kxFormReader.h"
#include "kxListenerFixture.h"

using namespace kx;

using kxtest::IdOf;

namespace {

class THostForm : public TDataModule {
    Q_OBJECT
public:
    using TDataModule::TDataModule;
    void ManagerAfterPluginLoad(TObject *Sender, const QString &aPluginID, TkxPluginRegistration *)
    {
        loaded.append(aPluginID);
        sender = Sender;
    }
    QStringList loaded;
    TObject *sender = nullptr;
};

} // namespace

KX_PUBLISH_HANDLERS(THostForm, KX_HANDLER(THostForm, ManagerAfterPluginLoad))

TEST(DesignedManager, IsCreatedFromAHostFormAndStartsUp)
{
    kxtest::TempFolder dir;
    QFile::copy(kxtest::ListenerFixtures() + "Listener.bpl", dir.File("A.bpl"));
    const QString text = QStringLiteral(R"(object HostForm: THostForm
  object PluginManager1: TkxPluginManager
    MessageExpiredInterval = 5
    MessageValidateTarget = False
    PluginInitSettings.PluginInitMode = pimRegisterAndLoad
    RegisteredPlugins = <
      item
        FileName = '%1'
        Mandatory = False
      end>
    OnAfterPluginLoad = ManagerAfterPluginLoad
  end
end
)").arg(dir.File("A.bpl"));
    THostForm host;
    ReadFormInto(&host, ParseForm(text));
    auto *manager = qobject_cast<TkxPluginManager *>(host.FindComponent(QStringLiteral("PluginManager1")));
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->Owner(), &host);
    EXPECT_EQ(manager->MessageExpiredInterval(), 5);
    EXPECT_EQ(manager->MessagePool()->MessageExpiredInterval(), 5);
    EXPECT_FALSE(manager->MessageValidateTarget());
    ASSERT_EQ(manager->RegisteredPlugins()->Count(), 1);
    TkxPluginRegistration *reg = manager->RegisteredPlugins()->Items(0);
    EXPECT_TRUE(reg->Mandatory());  // made at design time
    EXPECT_EQ(reg->GetPluginState(), psRunning);
    EXPECT_EQ(host.loaded, QStringList{IdOf("A")});
    EXPECT_EQ(host.sender, manager);
    EXPECT_FALSE(manager->MessagePool()->Suspended());
}

#include "designed_manager_test.moc"
