/*
 * The Portuguese table, published as kPortugueseTable. It covers every numbered id from 0 to 52
 * and the seven screen-reader ids from 53. The English texts of ids 40 and 41 sit before their
 * translations. A reader that kept the first entry for an id would therefore show English for
 * those two. It is the header's later-entry-wins rule that makes the Portuguese text appear. Ids
 * 42 and 43 splice in MSS_WEB_HOST_LITERAL from BuildConfig.h, and the __PRODUCT_NAME__ and XXX
 * tokens stay as in English. Entries still run in id order, including the repeated pair.
 */
#include "BuildConfig.h"
#include "app/i18n/AccessibleTexts.h"
#include "app/i18n/LanguageTable.h"

namespace {

// The Portuguese texts, by id in the English table's order. Ids 40 and 41 come
// twice, first with the English text and then with the Portuguese one, which
// replaces it.
const LanguageEntry kEntries[] = {
    {0, "Instalaçăo"},
    {1, "Personalizar"},
    {2, "Aceito"},
    {3, "Contrato de Licença do Usuário"},
    {4, "Criar um atalho na área de trabalho"},
    {5, "Criar um atalho no menu Iniciar"},
    {6, "Executar automaticamente ao iniciar o sistema"},
    {7, "Participar"},
    {8, "Programa de Melhoria da Experiência do Usuário"},
    {9, "Iniciar __PRODUCT_NAME__"},
    {10, "Tem certeza de que deseja sair da instalação do __PRODUCT_NAME__?"},
    {11, "OK"},
    {12, "Cancelar"},
    {13, "Não é possível continuar a instalação porque o __PRODUCT_NAME__ já está em execução. Feche-o para tentar novamente ou force o fechamento."},
    {14, "Tentar novamente"},
    {15, "Forçar fechamento"},
    {16, "Criar um ícone de Inicialização Rápida"},
    {17, "Selecione uma pasta na lista abaixo e clique em OK."},
    {18, "Novidades"},
    {19, "Sim"},
    {20, "Não"},
    {21, "Instalando..."},
    {22, "Tem certeza de que deseja desinstalar?"},
    {23, "Desinstalar"},
    {24, "Manter minhas configurações pessoais."},
    {25, "Desinstalando..."},
    {26, "Desinstalação concluída! Obrigado pelo seu apoio!"},
    {27, "Concluir"},
    {28, "O Windows XP não é mais suportado."},
    {29, "O Windows Vista não é mais suportado."},
    {30, "O __PRODUCT_NAME__ não é compatível com o seu sistema operacional atual."},
    {31, "O caminho de instalação é inválido."},
    {32, "Não há espaço livre suficiente na unidade selecionada."},
    {33, "Ops! Esta versão do __PRODUCT_NAME__ só funciona em sistemas operacionais de 64 bits. Baixe e instale a versão de 32 bits."},
    {34, "Atualmente, o __PRODUCT_NAME__ só funciona no Windows de 64 bits."},
    {35, "Desinstalar"},
    {36, "Desinstalar aplicativo"},
    {37, "Aplicativo"},
    {38, "Online"},
    {39, "Página inicial"},
    {40, "You must restart your computer to install the new version. Are you sure to proceed?"},
    {41, "Restart Now"},
    {40, "Você precisa reiniciar o computador para instalar a nova versão. Tem certeza de que deseja continuar?"},
    {41, "Reiniciar agora"},
    {42, "Falha no download. Tente novamente ou baixe o instalador offline em " MSS_WEB_HOST_LITERAL "."},
    {43, "O instalador online está desatualizado. Baixe a versão mais recente em " MSS_WEB_HOST_LITERAL "."},
    {44, "Baixando..."},
    {45, "Verificando dados, aguarde..."},
    {46, "Obtendo informações de download..."},
    {47, "__PRODUCT_NAME__ Online"},
    {48, "Desinstalar __PRODUCT_NAME__"},
    {49, "Executar"},
    {50, "A instalação começará automaticamente em XXX segundos."},
    {51, "Baixando arquivo de instalação..."},
    {52, "oficial"},
    {kTextCloseName, "Fechar"},
    {kTextMinimizeName, "Minimizar"},
    {kTextBrowseName, "Procurar pasta"},
    {kTextProgressName, "Progresso"},
    {kTextFolderBoxName, "Pasta de instalação"},
    {kTextInstallComplete, "Instalação concluída."},
    {kTextInstallFailed, "Falha na instalação."},
};

}  // namespace

// The count is taken from the array and counts entries, not ids. It is 62 here: 53 numbered
// entries, 7 named ones and the two repeats of 40 and 41. Only 60 distinct ids are covered.
// Whatever walks the table must let the second entry of each repeated id win, as the header
// requires.
MSS_LANGUAGE_TABLE(kPortugueseTable, kEntries);
