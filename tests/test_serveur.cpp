// The catalogue on a PostgreSQL server (the run's private server): where the
// installation says it is, creating it with its least-privilege role,
// moving a file catalogue onto it, and a server that cannot be reached.

#include "core/base/emplacement.h"
#include "core/exchange/xmldoc.h"
#include "core/serveur/catalogueserveur.h"
#include "core/store/dmkestravel.h"
#include "core/store/erreurs.h"
#include "core/store/libpq.h"
#include "core/store/pglocal.h"
#include "core/store/recherche.h"
#include "core/store/schema.h"
#include "tests/serveurtest.h"
#include "tests/soutien.h"
#include "tools/demo.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>
#include <memory>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
const QByteArray Declaration = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n";

QByteArray Ligne(const char* type, int id, int quantite)
{
    return QStringLiteral("<Produit Type=\"%1\" Externe=\"0\" IdProduit=\"%2\" IdProduitType=\"1\" Quantite=\"%3\"/>")
        .arg(type)
        .arg(id)
        .arg(quantite)
        .toUtf8();
}

QByteArray Demande(const QByteArray& lignes) { return Declaration + "<Kestravel>" + lignes + "</Kestravel>\n"; }

// An installation whose catalogue is the given server database.
std::unique_ptr<TInstallation> InstallationServeur(const QString& connexion)
{
    auto inst = std::make_unique<TInstallation>(false);
    EcrireEmplacementServeur(inst->Module(), connexion);
    return inst;
}

QProcess* LancerControle(const TInstallation& inst, const QString& demande)
{
    auto* p = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    p->setProcessEnvironment(env);
    p->start(inst.Module() + "kestravel", {"CONTROLE", inst.Ini(), demande});
    return p;
}

QStringList Valeurs(TConnexionPg& c, const QString& sql)
{
    const TResultatPg r = c.Executer(sql);
    QStringList v;
    for (int l = 0; l < r.Lignes(); ++l)
        for (int k = 0; k < r.Colonnes(); ++k)
            v << (r.Nul(l, k) ? QStringLiteral("<nul>") : r.Texte(l, k));
    return v;
}

// The five tables' content, read the same way on either engine.
QString Contenu(TdmKestravel& dm)
{
    QStringList lignes;
    for (const QString& table : TablesCatalogue()) {
        const QStringList& colonnes = ColonnesCatalogue(table);
        TInstructionSql q(
            dm.Connexion(),
            "SELECT " + colonnes.join(", ") + " FROM \"" + table + "\" ORDER BY " + colonnes.mid(0, 3).join(", "));
        while (q.Etape()) {
            QStringList champs;
            for (int i = 0; i < colonnes.size(); ++i)
                champs << (q.EstNul(i) ? QStringLiteral("<nul>") : q.Valeur(i).toString());
            lignes << table + ": " + champs.join('|');
        }
    }
    return lignes.join('\n');
}

bool Accepte(TConnexionPg& c, const QString& sql)
{
    try {
        c.Executer(sql);
        return true;
    } catch (const EDatabaseError&) {
        return false;
    }
}

// A TCP port on this machine that takes connections (the system completes
// them) and never answers.
struct TPortMuet {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    int port = 0;
    TPortMuet()
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (bind(s, reinterpret_cast<sockaddr*>(&a), n) == 0 && listen(s, 8) == 0
            && getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0)
            port = ntohs(a.sin_port);
    }
    ~TPortMuet() { close(s); }
};

// kestravel-db's exit status and standard error.
std::pair<int, QString> Outil(const QStringList& arguments)
{
    QProcess outil;
    outil.start(qEnvironmentVariable("KESTRAVEL_DB_BIN"), arguments);
    outil.waitForFinished(120000);
    return {outil.exitCode(), QString::fromLocal8Bit(outil.readAllStandardError())};
}

// A catalogue made as the recipe says, with a till's and an office's login,
// and a second catalogue on the same server with a till of its own.
struct TCatalogueRoles {
    TBaseServeurTest base, autre;
    const QString suffixe = QString::number(QCoreApplication::applicationPid());
    const QString proprietaire = "proprio_" + suffixe, caisse = "caisse_" + suffixe, bureau = "bureau_" + suffixe,
                  caisseAutre = "caisse_autre_" + suffixe;
};
}  // namespace

class TestServeur : public QObject {
    Q_OBJECT
    std::unique_ptr<TCatalogueRoles> m_roles;

private slots:
    void initTestCase()
    {
        m_roles = std::make_unique<TCatalogueRoles>();
        TCatalogueRoles& r = *m_roles;
        TConnexionPg admin(r.base.Connexion());
        const QString nom = BaseServeur(r.base.Connexion());
        admin.Executer(QStringLiteral("CREATE ROLE %1 LOGIN").arg(r.proprietaire));
        admin.Executer(QStringLiteral("ALTER DATABASE %1 OWNER TO %2").arg(nom, r.proprietaire));
        const QString proprietaire = r.base.ConnexionComme(r.proprietaire);
        // Without the roles, the owner creates nothing and is told what to do.
        auto sortie = Outil({"create", "--server", proprietaire});
        QCOMPARE(sortie.first, 1);
        QVERIFY2(sortie.second.contains("--roles-script"), qPrintable(sortie.second));
        QVERIFY(!CatalogueServeurPresent(admin));
        // The administrator runs the script (twice: it changes nothing more).
        QTemporaryDir d;
        sortie = Outil({"create", "--server", proprietaire, "--roles-script", d.filePath("roles.sql")});
        QVERIFY2(sortie.first == 0, qPrintable(sortie.second));
        for (int fois = 0; fois < 2; ++fois) {
            QProcess psql;
            psql.start("psql", {"-q", "-X", "-v", "ON_ERROR_STOP=1", r.base.Connexion(), "-f", d.filePath("roles.sql")});
            QVERIFY(psql.waitForFinished(60000));
            QVERIFY2(psql.exitCode() == 0, psql.readAllStandardError().constData());
        }
        sortie = Outil({"create", "--server", proprietaire});
        QVERIFY2(sortie.first == 0, qPrintable(sortie.second));
        const TRolesCatalogue roles = RolesCatalogue(nom);
        admin.Executer(QStringLiteral("CREATE ROLE %1 LOGIN IN ROLE \"%2\"").arg(r.caisse, roles.vente));
        admin.Executer(QStringLiteral("CREATE ROLE %1 LOGIN IN ROLE \"%2\"").arg(r.bureau, roles.bureau));
        CreerCatalogueServeur(r.autre.Connexion());
        admin.Executer(QStringLiteral("CREATE ROLE %1 LOGIN IN ROLE \"%2\"")
                           .arg(r.caisseAutre, RolesCatalogue(BaseServeur(r.autre.Connexion())).vente));
    }
    void cleanupTestCase() { m_roles.reset(); }

    // Kestravel.conf names the server; one that does not say clearly what
    // it means stops the mode rather than send it to a stale file.
    void emplacementSelonLaConfiguration_data()
    {
        QTest::addColumn<QByteArray>("conf");  // null: no Kestravel.conf
        QTest::addColumn<QString>("attendu");  // "fichier", the server, or "!" and the error's words
        QTest::newRow("sans fichier") << QByteArray() << "fichier";
        QTest::newRow("serveur") << QByteArray("[Autre]\nServeur=x\n[catalogue]\r\nSERVEUR = host=/run/pg dbname=k \r\n")
                                 << "host=/run/pg dbname=k";
        QTest::newRow("section sans clé") << QByteArray("[Catalogue]\nAutre=1\n") << "fichier";
        QTest::newRow("clé vide") << QByteArray("[Catalogue]\nServeur=\n") << "!a une clé Serveur vide";
        QTest::newRow("section mal écrite") << QByteArray("[Catalog]\nServeur=host=/run/pg dbname=k\n")
                                            << "!n'a pas de section [Catalogue]";
    }
    void emplacementSelonLaConfiguration()
    {
        QFETCH(QByteArray, conf);
        QFETCH(QString, attendu);
        QTemporaryDir d;
        if (!conf.isNull())
            EcrireFichier(d.filePath("Kestravel.conf"), conf);
        try {
            const TEmplacementCatalogue e = EmplacementCatalogue(d.path());
            QCOMPARE(e.SurServeur() ? e.serveur : (e.fichier == d.path() + "/Kestravel.abs" ? "fichier" : e.fichier),
                     attendu);
        } catch (const EKestravel& e) {
            QVERIFY2(attendu.startsWith('!') && e.Message().contains(attendu.mid(1))
                         && e.Message().contains(d.filePath("Kestravel.conf")),
                     qPrintable(e.Message()));
        }
    }

    // The recipe: the owner cannot create roles, the server's administrator
    // runs the roles' script, then the owner creates the catalogue (done by
    // the suite's set-up). A second creation changes nothing and says why.
    void creationParLeProprietaire()
    {
        TConnexionPg c(m_roles->base.Connexion());
        QVERIFY(CatalogueServeurPresent(c));
        const auto r = Outil({"create", "--server", m_roles->base.ConnexionComme(m_roles->proprietaire)});
        QCOMPARE(r.first, 1);
        QVERIFY2(r.second.contains("rien n'a été créé"), qPrintable(r.second));
        QCOMPARE(Valeurs(c, "SELECT rolcreaterole FROM pg_roles WHERE rolname = '" + m_roles->proprietaire + "'"),
                 QStringList{"f"});
    }

    // What each login may do: a till sells, the office manages, a login of
    // another catalogue on the same server reaches nothing here.
    void droits_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("accepte");
        const QString sequence = "SELECT setval(pg_get_serial_sequence('\"transaction\"', 'idtransaction'), %1)";
        const struct {
            const char* login;
            QString sql;
            bool accepte;
        } cas[] = {
            {"caisse", "SELECT Stock FROM Produit WHERE IdProduit = 1 FOR UPDATE", true},
            {"caisse", "UPDATE Produit SET Stock = Stock - 1", true},
            {"caisse", "INSERT INTO \"transaction\" (Externe, IdProduit) VALUES (0, 1)", true},
            {"caisse", "SELECT COUNT(*) FROM ProduitType, ProduitCarac, ProduitTypeCarac, KestravelSchema", true},
            {"caisse", "SELECT COUNT(*) FROM ControleEnCours", true},
            {"caisse", "UPDATE Produit SET PrixVenteHT = 0", false},
            {"caisse", "DELETE FROM Produit", false},
            {"caisse", "DELETE FROM \"transaction\"", false},
            {"caisse", "INSERT INTO ProduitType (Externe, IdProduitType) VALUES (0, 99)", false},
            {"caisse", "LOCK TABLE Produit", false},
            {"caisse", sequence.arg("9223372036854775807"), false},
            {"caisse", "SELECT public.kestravel_hausse(1, 1, 1)", false},
            {"caisse", "CREATE TABLE Intrus (x INTEGER)", false},
            {"bureau", "UPDATE Produit SET PrixVenteHT = public.kestravel_hausse(PrixVenteHT, 1, 1)", true},
            {"bureau", "DELETE FROM ProduitCarac", true},
            {"bureau", sequence.arg("(SELECT COALESCE(MAX(IdTransaction), 0) + 1 FROM \"transaction\")"), true},
            {"bureau", "UPDATE KestravelSchema SET Version = 99", false},
            {"bureau", "DROP TABLE Produit", false},
            {"bureau", "CREATE TABLE Intrus (x INTEGER)", false},
            {"autre catalogue", "SELECT 1", false},
        };
        for (const auto& c : cas)
            QTest::addRow("%s: %s", c.login, qPrintable(c.sql)) << QString(c.login) << c.sql << c.accepte;
    }
    void droits()
    {
        QFETCH(QString, login);
        QFETCH(QString, sql);
        QFETCH(bool, accepte);
        const QString connexion = login == "caisse" ? m_roles->base.ConnexionComme(m_roles->caisse)
            : login == "bureau"                     ? m_roles->base.ConnexionComme(m_roles->bureau)
                                                    : m_roles->base.ConnexionComme(m_roles->caisseAutre);
        bool ok = false;
        try {
            TConnexionPg c(connexion);
            c.Executer("BEGIN");
            ok = Accepte(c, sql);
            Accepte(c, "ROLLBACK");
        } catch (const EDatabaseError& e) {
            QVERIFY2(!accepte, qPrintable(e.Message()));
        }
        QCOMPARE(ok, accepte);
    }

    // A till's login sells, views and searches; the settings window is
    // refused in French before anything is written. The office's login
    // passes the same check (and then finds no screen here).
    void loginDeCaisse()
    {
        TConnexionPg admin(m_roles->base.Connexion());
        admin.Executer("DELETE FROM Produit");
        admin.Executer(
            "INSERT INTO Produit (Externe, IdProduit, IdProduitType, Libelle, Stock) VALUES (0, 1, 1, 'Scie', 5)");
        const QString caisse = m_roles->base.ConnexionComme(m_roles->caisse);
        auto inst = InstallationServeur(caisse);
        const QString fichier = inst->Racine() + "demande.xml";
        EcrireFichier(fichier, Demande(Ligne("Commander", 1, 2)));
        auto r = inst->Lancer({"CONTROLE", inst->Ini(), fichier});
        QVERIFY2(r.code == 0, qPrintable(r.erreurs));
        QCOMPARE(Valeurs(admin, "SELECT Stock FROM Produit"), QStringList{"3"});

        TdmKestravel dm(caisse, TdmKestravel::Serveur::Oui);
        TCritereRecherche critere;
        critere.texte = "sci";
        const TResultatRecherche trouve = Rechercher(dm.Connexion(), critere);
        QVERIFY2(trouve.erreur.isEmpty() && trouve.lignes.Taille() == 1, qPrintable(trouve.erreur));

        r = inst->Lancer({"CONFIG", inst->Ini()});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.erreurs.contains("ne peut que vendre"), qPrintable(r.erreurs));
        auto bureau = InstallationServeur(m_roles->base.ConnexionComme(m_roles->bureau));
        r = bureau->Lancer({"CONFIG", bureau->Ini()});
        QVERIFY2(r.erreurs.contains("Aucun écran"), qPrintable(r.erreurs));
    }

    void migrationDUnFichier()
    {
        TCatalogueTest fichier;
        RemplirCatalogueDemo(fichier.Chemin());
        // Values the copy must carry exactly: cents, empty cells, texts with
        // the copy format's own separators.
        fichier.Sql(
            "UPDATE Produit SET PrixVenteHT = 2.675, PrixAchatHT = 131072.01, Description = ?,"
            " Reference = NULL WHERE IdProduit = 1 AND Externe = 0",
            {QString("ligne 1\nligne 2\tcolonne \\N fin\r")});
        const int transactions = fichier.Entier("SELECT COUNT(*) FROM \"Transaction\"");
        const int dernier = fichier.Entier("SELECT MAX(IdTransaction) FROM \"Transaction\"");
        fichier.FermerDm();

        TBaseServeurTest base;
        const qint64 copiees = MigrerVersServeur(fichier.Chemin(), base.Connexion());
        TConnexionPg c(base.Connexion());
        fichier.Dm();
        qint64 attendu = 0;
        for (const char* t : {"Produit", "ProduitType", "ProduitCarac", "ProduitTypeCarac", "\"Transaction\""}) {
            const int n = fichier.Entier(QStringLiteral("SELECT COUNT(*) FROM ") + t);
            QCOMPARE(Valeurs(c, QStringLiteral("SELECT COUNT(*) FROM ") + t), QStringList{QString::number(n)});
            attendu += n;
        }
        QCOMPARE(copiees, attendu);
        QCOMPARE(Valeurs(c,
                         "SELECT PrixVenteHT, PrixAchatHT, Description, Reference FROM Produit"
                         " WHERE IdProduit = 1 AND Externe = 0"),
                 (QStringList{"2.675", "131072.01", "ligne 1\nligne 2\tcolonne \\N fin\r", "<nul>"}));
        QCOMPARE(Valeurs(c, "SELECT COUNT(*) FROM \"Transaction\""), QStringList{QString::number(transactions)});
        // New stock movements are numbered after the copied ones.
        QCOMPARE(Valeurs(c, "INSERT INTO \"Transaction\" (Externe, IdProduit) VALUES (0, 1) RETURNING IdTransaction"),
                 QStringList{QString::number(dernier + 1)});

        // Onto a catalogue that is not empty: refused, and nothing moves.
        try {
            MigrerVersServeur(fichier.Chemin(), base.Connexion());
            QFAIL("copie sur un catalogue non vide");
        } catch (const EKestravel& e) {
            QVERIFY2(e.Message().contains("n'est pas vide"), qPrintable(e.Message()));
        }
        QCOMPARE(Valeurs(c, "SELECT COUNT(*) FROM \"Transaction\""), QStringList{QString::number(transactions + 1)});
    }

    // SYNCHRO between installations whose catalogues are a file or a server,
    // each named by its own Kestravel.conf: the target holds the source's
    // five tables exactly, and its next stock movement follows the copied
    // ones.
    void synchronisationFichierServeur()
    {
        TInstallation fichier;
        RemplirCatalogueDemo(fichier.Base());
        {
            TdmKestravel dm(fichier.Base());
            TInstructionSql q(
                dm.Connexion(),
                QStringLiteral("UPDATE Produit SET Description = ?, Reference = NULL WHERE IdProduit = 2"));
            q.LierTexte(1, QString("tab\there, « guillemets », \\N"));
            q.Executer();
        }
        const QString attendu = [&] {
            TdmKestravel dm(fichier.Base());
            return Contenu(dm);
        }();

        TBaseServeurTest base1, base2;
        CreerCatalogueServeur(base1.Connexion());
        CreerCatalogueServeur(base2.Connexion());
        const auto serveur1 = InstallationServeur(base1.Connexion());
        const auto serveur2 = InstallationServeur(base2.Connexion());
        TInstallation autreFichier;

        // File to server, server to server, server to file.
        const QList<QPair<const TInstallation*, const TInstallation*>> etapes{
            {&fichier, serveur1.get()}, {serveur1.get(), serveur2.get()}, {serveur2.get(), &autreFichier}};
        for (const auto& [source, cible] : etapes) {
            const auto r = cible->Lancer({"SYNCHRO", source->Racine(), cible->Racine()});
            QVERIFY2(r.code == 0, qPrintable(r.erreurs));
        }
        for (const QString& connexion : {base1.Connexion(), base2.Connexion()}) {
            TdmKestravel dm(connexion, TdmKestravel::Serveur::Oui);
            QCOMPARE(Contenu(dm), attendu);
            const qint64 dernier = dm.Connexion().Valeur("SELECT MAX(IdTransaction) FROM \"Transaction\"").toLongLong();
            QCOMPARE(
                dm.Connexion()
                    .Valeur("INSERT INTO \"Transaction\" (Externe, IdProduit) VALUES (0, 1) RETURNING IdTransaction")
                    .toLongLong(),
                dernier + 1);
        }
        TdmKestravel dm(autreFichier.Base());
        QCOMPARE(Contenu(dm), attendu);

        // A server source that cannot be reached: the target is left whole.
        const auto injoignable = InstallationServeur("host=/nulle/part dbname=kestravel");
        const auto r = serveur1->Lancer({"SYNCHRO", injoignable->Racine(), serveur1->Racine()});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.erreurs.contains("/nulle/part"), qPrintable(r.erreurs));
        TdmKestravel apres(base1.Connexion(), TdmKestravel::Serveur::Oui);
        QVERIFY(Contenu(apres).startsWith(attendu));
    }

    // Searching a server catalogue: no index to prepare, accents and case
    // folded as the file's index folds them, words in any of the texts.
    void rechercheSurServeur()
    {
        TBaseServeurTest base;
        CreerCatalogueServeur(base.Connexion());
        TdmKestravel dm(base.Connexion(), TdmKestravel::Serveur::Oui);
        const auto produit = [&](int id, const QString& libelle, const QString& reference) {
            TInstructionSql q(
                dm.Connexion(),
                QStringLiteral("INSERT INTO Produit (Externe, IdProduit, IdProduitType, Libelle, Reference)"
                               " VALUES (0, ?, 1, ?, ?)"));
            q.Lier({id, libelle, reference});
            q.Executer();
        };
        produit(1, "Scie ÉGOÏNE", "SC_1");
        produit(2, "Marteau", "100%");
        produit(3, "Scie à métaux", "SC-2");
        QVERIFY(IndexRechercheInstalle(dm.Connexion()));
        const auto trouves = [&](const QString& texte) {
            TCritereRecherche c;
            c.texte = texte;
            const TResultatRecherche r = Rechercher(dm.Connexion(), c);
            QStringList ids;
            for (int i = 0; i < r.lignes.Taille(); ++i)
                ids << QString::number(r.lignes[i].idProduit);
            return r.erreur.isEmpty() ? ids.join(',') : r.erreur;
        };
        QCOMPARE(trouves("égoïne"), QString("1"));
        QCOMPARE(trouves("scie"), QString("1,3"));
        QCOMPARE(trouves("scie METAUX"), QString("3"));
        QCOMPARE(trouves("sc_"), QString("1"));  // '_' is a letter here, not a wildcard
        QCOMPARE(trouves("0%"), QString("2"));
        QCOMPARE(trouves("perceuse"), QString());

        // Only the rows shown are fetched; a category filter is the server's
        // to apply before that bound; words beyond the first ones are left out.
        for (int id = 10; id < 260; ++id)
            produit(id, "Clou", QString());
        TCritereRecherche c;
        c.texte = "clou";
        TResultatRecherche r = Rechercher(dm.Connexion(), c);
        QVERIFY(r.tronque && r.lignes.Taille() == 200);
        c.categories.insert(CleCategorie(0, 2), "Autre");
        QCOMPARE(Rechercher(dm.Connexion(), c).lignes.Taille(), 0);
        c.categories.insert(CleCategorie(0, 1), "Quincaillerie");
        r = Rechercher(dm.Connexion(), c);
        QVERIFY(r.tronque && r.lignes.Taille() == 200 && r.lignes.Categorie(0) == u"Quincaillerie");
        c = TCritereRecherche();
        c.texte = QStringList(4000, "scie").join(' ');
        QElapsedTimer duree;
        duree.start();
        r = Rechercher(dm.Connexion(), c);
        QVERIFY2(r.erreur.isEmpty() && r.lignes.Taille() == 2, qPrintable(r.erreur));
        QVERIFY(r.motsIgnores > 0);
        QVERIFY(duree.elapsed() < 5000);
    }

    // Many tills selling the same few products at once: nobody sells what
    // is not there, each movement is written once, every request gets all
    // its outcomes; requests name the products in different orders.
    void ventesSimultanees()
    {
        TBaseServeurTest base;
        CreerCatalogueServeur(base.Connexion());
        TConnexionPg c(base.Connexion());
        const int produits = 3, stockInitial = 25, processus = 16, tours = 20;
        for (int id = 1; id <= produits; ++id)
            c.Executer("INSERT INTO Produit (Externe, IdProduit, IdProduitType, Stock) VALUES (0, $1, 1, $2)",
                       {id, stockInitial});
        auto inst = InstallationServeur(base.Connexion());
        int pris = 0, epuises = 0;
        for (int tour = 0; tour < tours; ++tour) {
            std::vector<std::unique_ptr<QProcess>> lances;
            QStringList fichiers;
            for (int n = 0; n < processus; ++n) {
                QByteArray lignes;
                for (int k = 0; k < produits; ++k) {
                    const int id = 1 + (n + k * (1 + n % 2)) % produits;
                    lignes += Ligne("Commander", id, 1 + (n + tour + k) % 2);
                }
                fichiers << inst->Racine() + QStringLiteral("demande-%1.xml").arg(n);
                EcrireFichier(fichiers.last(), Demande(lignes));
                lances.emplace_back(LancerControle(*inst, fichiers.last()));
            }
            for (int n = 0; n < processus; ++n) {
                QVERIFY(lances[n]->waitForFinished(120000));
                QVERIFY2(lances[n]->exitCode() == 0, lances[n]->readAllStandardError().constData());
                TXmlDoc doc("Kestravel");
                doc.LoadFromFile(fichiers[n]);
                TXmlNodeRefList l;
                doc.Root().ChildrenByName("Produit", l);
                QCOMPARE(l.Count(), produits);
                for (int k = 0; k < l.Count(); ++k) {
                    const QString etat = l.Get(k).ReadAttributeString("Etat", QString());
                    QVERIFY2(etat == "Ok" || etat == "Epuiser", qPrintable(etat));
                    if (etat == "Ok")
                        pris += l.Get(k).ReadAttributeInteger("Quantite", 0);
                    else
                        ++epuises;
                }
            }
        }
        const QStringList stocks = Valeurs(c, "SELECT Stock FROM Produit ORDER BY IdProduit");
        int reste = 0;
        for (const QString& s : stocks) {
            QVERIFY2(s.toInt() >= 0, "stock négatif : vente de ce qui n'existe pas");
            reste += s.toInt();
        }
        QCOMPARE(pris + reste, produits * stockInitial);
        QVERIFY(epuises > 0);  // the stock did run out: the check was exercised
        QCOMPARE(Valeurs(c, "SELECT COALESCE(SUM(QuantiteOld - QuantiteNew), 0) FROM \"Transaction\""),
                 QStringList{QString::number(pris)});
        QCOMPARE(Valeurs(c, "SELECT COUNT(*) FROM \"Transaction\" t WHERE QuantiteOld - QuantiteNew NOT IN (1, 2)"),
                 QStringList{"0"});
    }

    // A connection cut while the request waits for a row another till
    // holds: nothing is half done, the file is as the host wrote it.
    void connexionCoupee()
    {
        TBaseServeurTest base;
        CreerCatalogueServeur(base.Connexion());
        TConnexionPg c(base.Connexion());
        for (int id = 1; id <= 3; ++id)
            c.Executer("INSERT INTO Produit (Externe, IdProduit, IdProduitType, Stock) VALUES (0, $1, 1, 10)", {id});
        auto inst = InstallationServeur(base.Connexion());
        const QString fichier = inst->Racine() + "demande.xml";
        const QByteArray demande =
            Demande(Ligne("Commander", 1, 2) + Ligne("Remonter", 2, 1) + Ligne("Commander", 3, 1));
        EcrireFichier(fichier, demande);

        TConnexionPg autre(base.Connexion());
        autre.Executer("BEGIN");
        autre.Executer("SELECT 1 FROM Produit WHERE IdProduit = 3 FOR UPDATE");
        std::unique_ptr<QProcess> p(LancerControle(*inst, fichier));
        // Wait until the request waits on the held row, then cut it.
        QTRY_VERIFY_WITH_TIMEOUT(Valeurs(c,
                                         "SELECT COUNT(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock'"
                                         " AND datname = current_database()")
                                     == QStringList{"1"},
                                 30000);
        c.Executer(
            "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE wait_event_type = 'Lock'"
            " AND datname = current_database()");
        QVERIFY(p->waitForFinished(60000));
        autre.Executer("ROLLBACK");
        QCOMPARE(p->exitCode(), 1);
        const QString erreurs = QString::fromLocal8Bit(p->readAllStandardError());
        QVERIFY2(erreurs.contains("la connexion au serveur a été coupée"), qPrintable(erreurs));
        QCOMPARE(LireFichier(fichier).toUtf8(), demande);
        QCOMPARE(Valeurs(c, "SELECT Stock FROM Produit ORDER BY IdProduit"), (QStringList{"10", "10", "10"}));
        QCOMPARE(Valeurs(c, "SELECT COUNT(*) FROM \"Transaction\""), QStringList{"0"});
        QCOMPARE(QDir(inst->Racine()).entryList(QDir::Hidden | QDir::Files).filter(".kestravel-"), QStringList());

        // The same request, the row free again, goes through.
        p.reset(LancerControle(*inst, fichier));
        QVERIFY(p->waitForFinished(60000));
        QCOMPARE(p->exitCode(), 0);
        QCOMPARE(Valeurs(c, "SELECT Stock FROM Produit ORDER BY IdProduit"), (QStringList{"8", "11", "9"}));
    }

    // A sale that cannot go through: French message, exit status 1, the
    // request file as the host wrote it, nothing moved on the server, and
    // no password on standard error.
    void venteRefusee_data()
    {
        QTest::addColumn<QString>("cas");
        QTest::addColumn<QString>("serveur");  // the value of Serveur=, %1 the catalogue's own string
        QTest::addColumn<QString>("attendu");
        const QString illisible = "chaîne de connexion au serveur du catalogue est illisible";
        QTest::newRow("ligne tenue") << "ligne tenue" << "%1" << "un autre poste tient ces lignes";
        QTest::newRow("serveur muet") << "muet" << QString() << "le serveur ne répond pas dans le délai";
        QTest::newRow("schéma plus récent") << "version" << "%1" << "version plus récente du module";
        QTest::newRow("% mal codé") << "" << "postgresql://caisse:secret%zz@serveur/kestravel" << illisible;
        QTest::newRow("guillemet ouvert") << "" << "host=/nulle/part password='secret dbname=k" << illisible;
        QTest::newRow("option inconnue") << "" << "host=/nulle/part password=secret dbnom=k" << illisible;
        QTest::newRow("option d'URI inconnue") << "" << "postgresql://caisse:secret@serveur/kestravel?motdepasse=1"
                                               << illisible;
        QTest::newRow("syntaxe") << "" << "host=/nulle/part password secret" << illisible;
        QTest::newRow("serveur absent") << "" << "host=/nulle/part dbname=kestravel password=secret"
                                        << "« /nulle/part, base kestravel » : le serveur ne répond pas";
    }
    void venteRefusee()
    {
        QFETCH(QString, cas);
        QFETCH(QString, serveur);
        QFETCH(QString, attendu);
        TBaseServeurTest base;
        CreerCatalogueServeur(base.Connexion());
        TConnexionPg c(base.Connexion());
        c.Executer("INSERT INTO Produit (Externe, IdProduit, IdProduitType, Stock) VALUES (0, 1, 1, 10)");
        TConnexionPg autre(base.Connexion());
        TPortMuet muet;
        if (cas == "ligne tenue") {
            autre.Executer("BEGIN");
            autre.Executer("SELECT 1 FROM Produit FOR UPDATE");
        } else if (cas == "muet") {
            // Accepts the connection, never answers (and is reached by TCP
            // without a certificate checked: warned about).
            QVERIFY(muet.port > 0);
            serveur = QStringLiteral("host=127.0.0.1 port=%1 dbname=kestravel").arg(muet.port);
            attendu += "|sans vérification de son certificat";
        } else if (cas == "version") {
            c.Executer("UPDATE KestravelSchema SET Version = Version + 1");
        }
        auto inst = InstallationServeur(serveur == "%1" ? base.Connexion() : serveur);
        const QString fichier = inst->Racine() + "demande.xml";
        const QByteArray demande = Demande(Ligne("Commander", 1, 1));
        EcrireFichier(fichier, demande);
        QElapsedTimer duree;
        duree.start();
        const auto r = inst->Lancer({"CONTROLE", inst->Ini(), fichier});
        QVERIFY2(duree.elapsed() < 15000, qPrintable(QString::number(duree.elapsed())));
        QCOMPARE(r.code, 1);
        for (const QString& mots : attendu.split('|'))
            QVERIFY2(r.erreurs.contains(mots), qPrintable(r.erreurs));
        QVERIFY2(!r.erreurs.contains("secret"), qPrintable(r.erreurs));
        QCOMPARE(LireFichier(fichier).toUtf8(), demande);
        QCOMPARE(Valeurs(c, "SELECT Stock FROM Produit"), QStringList{"10"});
        QCOMPARE(Valeurs(c, "SELECT COUNT(*) FROM \"transaction\""), QStringList{"0"});
    }

    // The session is the module's, whatever the environment asks: texts
    // stored in UTF-8 under PGCLIENTENCODING=LATIN1, searches that work
    // with standard_conforming_strings off in PGOPTIONS.
    void sessionDuModule()
    {
        TBaseServeurTest base;
        CreerCatalogueServeur(base.Connexion());
        TConnexionPg c(base.Connexion());
        c.Executer("INSERT INTO Produit (Externe, IdProduit, IdProduitType, Libelle, Stock) VALUES (0, 1, 1, 'é\\x', 1)");
        auto inst = InstallationServeur(base.Connexion());
        const QString fichier = inst->Racine() + "demande.xml";
        EcrireFichier(fichier, Demande(Ligne("Remonter", 1, 1)));
        qputenv("PGCLIENTENCODING", "LATIN1");
        qputenv("PGOPTIONS", "-c standard_conforming_strings=off -c search_path=pg_catalog");
        const auto r = inst->Lancer({"CONTROLE", inst->Ini(), fichier});
        TdmKestravel dm(base.Connexion(), TdmKestravel::Serveur::Oui);
        qunsetenv("PGCLIENTENCODING");
        qunsetenv("PGOPTIONS");
        QVERIFY2(r.code == 0, qPrintable(r.erreurs));
        QVERIFY2(!r.erreurs.contains("certificat"), qPrintable(r.erreurs));
        QCOMPARE(Valeurs(c, "SELECT Libelle FROM \"transaction\""), QStringList{"Commande annulée"});
        TCritereRecherche critere;
        critere.texte = "É\\";
        const TResultatRecherche trouve = Rechercher(dm.Connexion(), critere);
        QVERIFY2(trouve.erreur.isEmpty() && trouve.lignes.Taille() == 1, qPrintable(trouve.erreur));
    }

    // The shared SQL as the server reads it; what it cannot read for sure
    // is refused ("!").
    void traductionDesInstructions_data()
    {
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<QByteArray>("attendu");
        QTest::addColumn<int>("parametres");
        const struct {
            const char *sql, *attendu;
            int parametres;
        } cas[] = {
            {"SELECT * FROM \"Transaction\" WHERE a = ? AND b = ?", "SELECT * FROM \"transaction\" WHERE a = $1 AND b = $2",
             2},
            {"UPDATE t SET a = :Val, b = :Autre WHERE c = :Val", "UPDATE t SET a = $1, b = $2 WHERE c = $1", 2},
            {"SELECT '?', 'l''a :x' FROM t -- ? :y\nWHERE a = ?", "SELECT '?', 'l''a :x' FROM t -- ? :y\nWHERE a = $1", 1},
            {"SELECT /* ? :x /* ? */ ? */ ?", "SELECT /* ? :x /* ? */ ? */ $1", 1},
            {"SELECT $$ ? :x $$, $f$ ? $f$, ?", "SELECT $$ ? :x $$, $f$ ? $f$, $1", 1},
            {"SELECT E'\\' ? :x', ?", "SELECT E'\\' ? :x', $1", 1},
            {"SELECT a[1:2], a[lo:hi], x::TEXT, ?", "SELECT a[1:2], a[lo:hi], x::TEXT, $1", 1},
            {"SELECT a FROM t WHERE b = $1 AND c = $2", "SELECT a FROM t WHERE b = $1 AND c = $2", 2},
            {"SELECT ?1", "!", 0},
            {"SELECT :Libellé", "!", 0},
            {"SELECT ?, :x", "!", 0},
            {"SELECT $1, ?", "!", 0},
            {"SELECT 'ouvert, ?", "!", 0},
            {"SELECT /* ouvert ?", "!", 0},
            {"SELECT $$ ouvert ?", "!", 0},
            {"SELECT \"ouvert", "!", 0},
        };
        for (const auto& c : cas)
            QTest::newRow(c.sql) << QByteArray(c.sql) << QByteArray(c.attendu) << c.parametres;
    }
    void traductionDesInstructions()
    {
        QFETCH(QByteArray, sql);
        QFETCH(QByteArray, attendu);
        QFETCH(int, parametres);
        try {
            const auto [traduite, n] = TraduireSqlPg(sql);
            QCOMPARE(traduite, attendu);
            QCOMPARE(n, parametres);
        } catch (const EDatabaseError& e) {
            QVERIFY2(attendu == "!", qPrintable(e.Message()));
        }
    }

    // A sale's connection on a socket folder goes without libpq, reading
    // what libpq reads; a connection string it cannot read for sure, or PG…
    // variables, leave the connection to libpq.
    void clientDuModule_data()
    {
        QTest::addColumn<QString>("connexion");  // %1: the catalogue's own string
        QTest::addColumn<QByteArray>("variable");  // set in the environment while connecting
        QTest::addColumn<bool>("local");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("valeurs");
        const QString lignes = "SELECT * FROM (VALUES (1, NULL::text, 2.5::float8, true), (2, 'é''\\\"', NULL, NULL))"
                               " v(a, b, c, d) ORDER BY a";
        QTest::newRow("lignes et nuls") << "%1" << QByteArray() << true << lignes << QVariantList{};
        QTest::newRow("paramètres") << "%1" << QByteArray() << true << "SELECT $1::text || 'x', $2::int + 1, $3::text"
                                    << QVariantList{"l'é\"", 41, QVariant()};
        QTest::newRow("aucune ligne") << "%1" << QByteArray() << true << "SELECT 1 AS a WHERE false" << QVariantList{};
        QTest::newRow("lignes touchées") << "%1" << QByteArray() << true
                                         << "UPDATE KestravelSchema SET Version = Version" << QVariantList{};
        QTest::newRow("plus qu'un tampon") << "%1 port=5432" << QByteArray() << true
                                           << "SELECT g, repeat('x', g % 997) FROM generate_series(1, 3000) g"
                                           << QVariantList{};
        QTest::newRow("erreur") << "%1" << QByteArray() << true << "SELECT 1 / $1::int" << QVariantList{0};
        QTest::newRow("mot de passe") << "%1 password=x" << QByteArray() << false << lignes << QVariantList{};
        QTest::newRow("tls demandé") << "%1 sslmode=disable" << QByteArray() << false << lignes << QVariantList{};
        QTest::newRow("guillemets") << "%1 user='postgres'" << QByteArray() << true << lignes << QVariantList{};
        QTest::newRow("variable PG") << "%1" << QByteArray("PGAPPNAME") << false << lignes << QVariantList{};
    }
    void clientDuModule()
    {
        QFETCH(QString, connexion);
        QFETCH(QByteArray, variable);
        QFETCH(bool, local);
        QFETCH(QString, sql);
        QFETCH(QVariantList, valeurs);
        const QString chaine = connexion.arg(m_roles->base.Connexion());
        if (!variable.isEmpty())
            qputenv(variable.constData(), "caisse");
        PermettreClientLocal();
        TConnexionPg module(chaine);
        PermettreClientLocal(false);
        if (!variable.isEmpty())
            qunsetenv(variable.constData());
        QCOMPARE(&module.Pq() == &LibpqLocal(), local);
        TConnexionPg libpq(chaine);
        QVERIFY(&libpq.Pq() != &LibpqLocal());
        // What each one reads, rows and nulls, rows touched, or the error.
        const auto lire = [&](TConnexionPg& c) {
            QStringList lu;
            try {
                const TResultatPg r = c.Executer(sql, valeurs);
                lu << QString::number(r.LignesTouchees()) << QString::number(r.Colonnes());
                for (int l = 0; l < r.Lignes(); ++l)
                    for (int k = 0; k < r.Colonnes(); ++k)
                        lu << (r.Nul(l, k) ? QStringLiteral("∅") : r.Texte(l, k));
            } catch (const EDatabaseError& e) {
                lu << e.Message().section('\n', 0, 0);
            }
            return lu;
        };
        const QStringList attendu = lire(libpq);
        QCOMPARE(lire(module), attendu);
        QCOMPARE(module.Pq().transactionStatus(module.Handle()), PQTRANS_IDLE);
    }

    // libpq, the C library and the server speak the workstation's or the
    // server's language: the same case gets the same French sentence.
    void raisonsEnAnglaisEtEnFrancais_data()
    {
        QTest::addColumn<QByteArray>("texte");
        QTest::addColumn<QString>("phrase");
        const QString arrete = "le serveur ne répond pas (arrêté, ou adresse erronée)";
        QTest::newRow("socket absent") << QByteArray(
            "connection to server on socket \"/tmp/.s.PGSQL.5432\" failed:"
            " No such file or directory")
                                       << arrete;
        QTest::newRow("socket absent, fr") << QByteArray(
            "la connexion au serveur sur le socket « /tmp/.s.PGSQL.5432 »"
            " a échoué : Aucun fichier ou dossier de ce type")
                                           << arrete;
        QTest::newRow("refus, fr") << QByteArray(
            "la connexion au serveur sur « boutique » (10.0.0.2), port 5432 a"
            " échoué : Connexion refusée")
                                   << arrete;
        QTest::newRow("rôle") << QByteArray("FATAL:  role \"caisse\" does not exist")
                              << "l'identifiant est inconnu du serveur";
        QTest::newRow("rôle, fr") << QByteArray("FATAL:  le rôle « caisse » n'existe pas")
                                  << "l'identifiant est inconnu du serveur";
        QTest::newRow("base, fr") << QByteArray("FATAL:  la base de données « kestravel » n'existe pas")
                                  << "la base n'existe pas sur ce serveur";
        QTest::newRow("mot de passe, fr")
            << QByteArray("FATAL:  authentification par mot de passe échouée pour l'utilisateur  « caisse »")
            << "l'identifiant ou le mot de passe est refusé";
        QTest::newRow("coupure, fr") << QByteArray(
            "FATAL:  arrêt des connexions suite à la demande de l'administrateur")
                                     << "la connexion au serveur a été coupée";
        QTest::newRow("droits, fr") << QByteArray("ERREUR:  droit refusé pour la table produit")
                                    << "les droits de l'identifiant ne le permettent pas";
        QTest::newRow("autre") << QByteArray("ERREUR:  erreur de syntaxe") << QString();
    }
    void raisonsEnAnglaisEtEnFrancais()
    {
        QFETCH(QByteArray, texte);
        QFETCH(QString, phrase);
        const QString detail = QString::fromUtf8(texte);
        QCOMPARE(RaisonServeur(texte.constData()),
                 phrase.isEmpty() ? detail : QStringLiteral("%1 (%2)").arg(phrase, detail));
    }
};

QTEST_MAIN(TestServeur)
#include "test_serveur.moc"
