<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>qbx::host::Document</name>
    <message>
        <source>“%1” </source>
        <translation>«%1» </translation>
    </message>
    <message>
        <source>Untitled</source>
        <translation>Без имени</translation>
    </message>
    <message>
        <source>%1 (deleted)</source>
        <translation>%1 (удалён)</translation>
    </message>
    <message>
        <source>%1 was deleted by another program</source>
        <translation>Файл %1 удалён другой программой</translation>
    </message>
    <message>
        <source>Reloaded %1: it was changed by another program</source>
        <translation>Файл %1 перечитан: его изменила другая программа</translation>
    </message>
    <message>
        <source>%1 was changed by another program. Reload it and lose your changes, or keep yours?</source>
        <translation>Файл %1 изменён другой программой. Перечитать его, потеряв ваши изменения, или оставить ваши?</translation>
    </message>
    <message>
        <source>&amp;Reload</source>
        <translation>&amp;Перечитать</translation>
    </message>
    <message>
        <source>&amp;Keep Mine</source>
        <translation>&amp;Оставить мои</translation>
    </message>
    <message>
        <source>Reloaded %1</source>
        <translation>Файл %1 перечитан</translation>
    </message>
    <message>
        <source>%1 was changed by another program; your changes are kept, not saved</source>
        <translation>Файл %1 изменён другой программой; ваши изменения оставлены, но не сохранены</translation>
    </message>
    <message>
        <source>the file is not valid %1</source>
        <translation>содержимое файла не соответствует кодировке %1</translation>
    </message>
    <message>
        <source>Cannot reload %1: %2</source>
        <translation>Не удалось перечитать %1: %2</translation>
    </message>
    <message>
        <source>The file mixes line endings; saving writes %1 throughout</source>
        <translation>В файле смешаны концы строк; при сохранении везде будет записан %1</translation>
    </message>
    <message>
        <source>Reopen %1 in:</source>
        <translation>Открыть %1 заново в кодировке:</translation>
    </message>
    <message>
        <source>Save %1 in:</source>
        <translation>Сохранить %1 в кодировке:</translation>
    </message>
    <message>
        <source>New file: %1</source>
        <translation>Новый файл: %1</translation>
    </message>
    <message>
        <source>Cannot open %1:
%2</source>
        <translation>Не удалось открыть %1:
%2</translation>
    </message>
    <message>
        <source>%1 is not valid %2, the encoding it declares, nor valid UTF-8.</source>
        <translation>%1 не соответствует ни заявленной в нём кодировке %2, ни UTF-8.</translation>
    </message>
    <message>
        <source>%1 is not valid UTF-8.</source>
        <translation>%1 не соответствует кодировке UTF-8.</translation>
    </message>
    <message>
        <source>Cannot open %1:
%2 It reads exactly in none of the encodings Quillbox knows.</source>
        <translation>Не удалось открыть %1:
%2 Ни в одной из известных Quillbox кодировок он не читается без искажений.</translation>
    </message>
    <message>
        <source>Open it in:</source>
        <translation>Открыть в кодировке:</translation>
    </message>
    <message>
        <source>Cannot reopen %1 in %2:
%3</source>
        <translation>Не удалось открыть %1 заново в кодировке %2:
%3</translation>
    </message>
    <message>
        <source>Reopened %1 in %2</source>
        <translation>%1 открыт заново в кодировке %2</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>Сохранить как</translation>
    </message>
    <message>
        <source>HTML files (*.html *.htm);;All files (*)</source>
        <translation>Файлы HTML (*.html *.htm);;Все файлы (*)</translation>
    </message>
    <message>
        <source>%1 was deleted by another program. Save it again?</source>
        <translation>Файл %1 удалён другой программой. Сохранить его снова?</translation>
    </message>
    <message>
        <source>%1 was changed by another program since it was read. Overwrite it with your version?</source>
        <translation>Файл %1 изменён другой программой после того, как был прочитан. Записать поверх него вашу версию?</translation>
    </message>
    <message>
        <source>&amp;Overwrite</source>
        <translation>&amp;Перезаписать</translation>
    </message>
    <message>
        <source>Cannot save %1 in %2: line %3, column %4 has %5, which %2 cannot hold.
The file was not changed.</source>
        <translation>Не удалось сохранить %1 в кодировке %2: в строке %3, столбце %4 стоит символ %5, которого нет в %2.
Файл не изменён.</translation>
    </message>
    <message>
        <source>Cannot save %1:
%2</source>
        <translation>Не удалось сохранить %1:
%2</translation>
    </message>
    <message>
        <source>Saved %1</source>
        <translation>Файл %1 сохранён</translation>
    </message>
    <message>
        <source>Save changes to %1?</source>
        <translation>Сохранить изменения в «%1»?</translation>
    </message>
    <message>
        <source>Cannot keep a recovery copy of %1: %2</source>
        <translation>Не удаётся сохранить резервную копию %1: %2</translation>
    </message>
    <message>
        <source>%1 is now a link to %2; it was not read again</source>
        <translation>%1 теперь ссылка на %2; файл не прочитан заново</translation>
    </message>
    <message>
        <source>%1 is now a link to %2. Save your text as another file?</source>
        <translation>%1 теперь ссылка на %2. Сохранить ваш текст в другой файл?</translation>
    </message>
    <message>
        <source>%1 is now another file: one was put in its place since it was read. Save your text as another file, or overwrite that one?</source>
        <translation>%1 теперь другой файл: после чтения на его место поставили другой. Сохранить ваш текст в другой файл или перезаписать этот?</translation>
    </message>
    <message>
        <source>Save &amp;As…</source>
        <translation>Сохранить &amp;как…</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Сохранить</translation>
    </message>
    <message>
        <source>Save &amp;All</source>
        <translation>Сохранить &amp;все</translation>
    </message>
    <message>
        <source>&amp;Discard</source>
        <comment>the unsaved changes</comment>
        <translation>&amp;Не сохранять</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Отмена</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;ОК</translation>
    </message>
    <message>
        <source>Cannot open %1:
no file has this name. A name that is not valid UTF-8 shows %2 in place of its bytes; Quillbox cannot open such a file.</source>
        <translation>Не удалось открыть %1:
файла с таким именем нет. Имя не в кодировке UTF-8 показывается с %2 на месте его байтов; такой файл Quillbox открыть не может.</translation>
    </message>
</context>
<context>
    <name>qbx::host::DocumentFile</name>
    <message>
        <source>the file is not valid %1</source>
        <translation>содержимое файла не соответствует кодировке %1</translation>
    </message>
    <message>
        <source>the link leads to no file (%1): %2</source>
        <translation>ссылка никуда не ведёт (%1): %2</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>не обычный файл</translation>
    </message>
    <message>
        <source>%1
The file may be cut short; your text is saved in %2</source>
        <translation>%1
Файл мог остаться обрезанным; ваш текст сохранён в %2</translation>
    </message>
</context>
<context>
    <name>qbx::host::EncodingChoice</name>
    <message>
        <source>Unicode</source>
        <translation>Юникод</translation>
    </message>
    <message>
        <source>Cyrillic</source>
        <translation>Кириллица</translation>
    </message>
    <message>
        <source>Cyrillic (Russian)</source>
        <translation>Кириллица (русский)</translation>
    </message>
    <message>
        <source>Cyrillic (Ukrainian)</source>
        <translation>Кириллица (украинский)</translation>
    </message>
    <message>
        <source>Cyrillic (DOS)</source>
        <translation>Кириллица (DOS)</translation>
    </message>
    <message>
        <source>Cyrillic (Mac)</source>
        <translation>Кириллица (Mac)</translation>
    </message>
    <message>
        <source>Unicode, little-endian</source>
        <translation>Юникод, от младшего байта к старшему</translation>
    </message>
    <message>
        <source>Unicode, big-endian</source>
        <translation>Юникод, от старшего байта к младшему</translation>
    </message>
    <message>
        <source>Western (ISO-8859-1 as browsers read it)</source>
        <translation>Западноевропейская (ISO-8859-1 в прочтении браузеров)</translation>
    </message>
    <message>
        <source>Western</source>
        <translation>Западноевропейская</translation>
    </message>
    <message>
        <source>Western (Mac)</source>
        <translation>Западноевропейская (Mac)</translation>
    </message>
    <message>
        <source>Central European</source>
        <translation>Центральноевропейская</translation>
    </message>
    <message>
        <source>South European</source>
        <translation>Южноевропейская</translation>
    </message>
    <message>
        <source>Baltic</source>
        <translation>Балтийская</translation>
    </message>
    <message>
        <source>Nordic</source>
        <translation>Скандинавская</translation>
    </message>
    <message>
        <source>Celtic</source>
        <translation>Кельтская</translation>
    </message>
    <message>
        <source>South-Eastern European</source>
        <translation>Юго-восточноевропейская</translation>
    </message>
    <message>
        <source>Greek</source>
        <translation>Греческая</translation>
    </message>
    <message>
        <source>Turkish</source>
        <translation>Турецкая</translation>
    </message>
    <message>
        <source>Hebrew</source>
        <translation>Иврит</translation>
    </message>
    <message>
        <source>Arabic</source>
        <translation>Арабская</translation>
    </message>
    <message>
        <source>Thai</source>
        <translation>Тайская</translation>
    </message>
    <message>
        <source>Vietnamese</source>
        <translation>Вьетнамская</translation>
    </message>
</context>
<context>
    <name>qbx::host::FindBar</name>
    <message>
        <source>Find</source>
        <translation>Найти</translation>
    </message>
    <message>
        <source>Previous</source>
        <translation>Назад</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Далее</translation>
    </message>
    <message>
        <source>Replace with</source>
        <translation>Заменить на</translation>
    </message>
    <message>
        <source>&amp;Replace</source>
        <translation>&amp;Заменить</translation>
    </message>
    <message>
        <source>Replace &amp;All</source>
        <translation>Заменить &amp;все</translation>
    </message>
    <message>
        <source>Match case</source>
        <translation>Регистр</translation>
    </message>
    <message>
        <source>&amp;Whole words</source>
        <translation>&amp;Слова целиком</translation>
    </message>
    <message>
        <source>Regular e&amp;xpression</source>
        <translation>Р&amp;егулярное выражение</translation>
    </message>
    <message>
        <source>&amp;Highlight all</source>
        <translation>Подсве&amp;тить все</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <source>Invalid regular expression: %1</source>
        <translation>Неверное регулярное выражение: %1</translation>
    </message>
    <message>
        <source>No matches</source>
        <translation>Совпадений нет</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 из %2</translation>
    </message>
    <message>
        <source>1 match</source>
        <translation>1 совпадение</translation>
    </message>
    <message>
        <source>%1 matches</source>
        <translation>Совпадений: %1</translation>
    </message>
    <message>
        <source>Not found: %1</source>
        <translation>Не найдено: %1</translation>
    </message>
    <message>
        <source>Search wrapped around</source>
        <translation>Поиск продолжен с другого конца</translation>
    </message>
    <message>
        <source>Replaced %1 of %2</source>
        <translation>Заменено вхождений «%2»: %1</translation>
    </message>
    <message>
        <source>Counting…</source>
        <translation>Подсчёт…</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Очистить</translation>
    </message>
    <message>
        <source>More</source>
        <translation>Ещё</translation>
    </message>
    <message>
        <source>Find the previous match</source>
        <translation>Найти предыдущее совпадение</translation>
    </message>
    <message>
        <source>Find the next match</source>
        <translation>Найти следующее совпадение</translation>
    </message>
    <message>
        <source>Match upper and lower case as typed</source>
        <translation>Различать прописные и строчные буквы</translation>
    </message>
    <message>
        <source>Match whole words only</source>
        <translation>Искать только слова целиком</translation>
    </message>
    <message>
        <source>Find text matching a regular expression</source>
        <translation>Искать по регулярному выражению</translation>
    </message>
    <message>
        <source>Highlight every match in the document</source>
        <translation>Подсветить все совпадения в документе</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>Замена</translation>
    </message>
</context>
<context>
    <name>qbx::host::MainWindow</name>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Файл</translation>
    </message>
    <message>
        <source>&amp;New</source>
        <translation>&amp;Создать</translation>
    </message>
    <message>
        <source>&amp;Open…</source>
        <translation>&amp;Открыть…</translation>
    </message>
    <message>
        <source>Open &amp;Recent</source>
        <translation>&amp;Недавние файлы</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>Со&amp;хранить</translation>
    </message>
    <message>
        <source>Save &amp;As…</source>
        <translation>Сохранить &amp;как…</translation>
    </message>
    <message>
        <source>Reopen with &amp;Encoding…</source>
        <translation>Открыть &amp;заново в кодировке…</translation>
    </message>
    <message>
        <source>Save &amp;with Encoding…</source>
        <translation>Сохранить в ко&amp;дировке…</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>В&amp;ыход</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Правка</translation>
    </message>
    <message>
        <source>&amp;Undo</source>
        <translation>&amp;Отменить</translation>
    </message>
    <message>
        <source>&amp;Redo</source>
        <translation>&amp;Повторить</translation>
    </message>
    <message>
        <source>Cu&amp;t</source>
        <translation>&amp;Вырезать</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Копировать</translation>
    </message>
    <message>
        <source>&amp;Paste</source>
        <translation>Вст&amp;авить</translation>
    </message>
    <message>
        <source>Select &amp;All</source>
        <translation>В&amp;ыделить всё</translation>
    </message>
    <message>
        <source>&amp;Find…</source>
        <translation>&amp;Найти…</translation>
    </message>
    <message>
        <source>R&amp;eplace…</source>
        <translation>&amp;Заменить…</translation>
    </message>
    <message>
        <source>&amp;Plugins</source>
        <translation>П&amp;лагины</translation>
    </message>
    <message>
        <source>HTML files (*.html *.htm);;All files (*)</source>
        <translation>Файлы HTML (*.html *.htm);;Все файлы (*)</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Открыть</translation>
    </message>
    <message>
        <source>Clear List</source>
        <translation>Очистить список</translation>
    </message>
    <message>
        <source>Ln %1, Col %2</source>
        <translation>Стр. %1, стлб. %2</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>Закры&amp;ть</translation>
    </message>
    <message>
        <source>Next Tab</source>
        <translation>Следующая вкладка</translation>
    </message>
    <message>
        <source>Previous Tab</source>
        <translation>Предыдущая вкладка</translation>
    </message>
    <message>
        <source>%1 documents have unsaved changes:
%2
Save them before closing?</source>
        <translation>Несохранённые изменения в документах (%1):
%2
Сохранить их перед закрытием?</translation>
    </message>
    <message>
        <source>Go to Line</source>
        <translation>Переход к строке</translation>
    </message>
    <message>
        <source>Line (1 to %1):</source>
        <translation>Строка (от 1 до %1):</translation>
    </message>
    <message>
        <source>Go to &amp;Line…</source>
        <translation>Перейти к &amp;строке…</translation>
    </message>
    <message>
        <source>Quillbox ended without saving an untitled document.</source>
        <translation>Quillbox завершился, не сохранив безымянный документ.</translation>
    </message>
    <message>
        <source>Quillbox ended without saving the changes to %1.</source>
        <translation>Quillbox завершился, не сохранив изменения в %1.</translation>
    </message>
    <message>
        <source>A recovery copy of its text was kept at %1.</source>
        <translation>Резервная копия текста сохранена %1.</translation>
    </message>
    <message>
        <source>The file was changed on disk since: recovering shows the copy&apos;s text in place of what the file holds now, unsaved.</source>
        <translation>С тех пор файл изменён на диске: при восстановлении вместо его нынешнего содержимого будет показан текст копии, не сохранённый.</translation>
    </message>
    <message>
        <source>The file has been deleted since.</source>
        <translation>С тех пор файл удалён.</translation>
    </message>
    <message>
        <source>A file of that name has been made since: recovering shows the copy&apos;s text in place of what it holds, unsaved.</source>
        <translation>С тех пор создан файл с этим именем: при восстановлении вместо его содержимого будет показан текст копии, не сохранённый.</translation>
    </message>
    <message>
        <source>&amp;Recover</source>
        <translation>&amp;Восстановить</translation>
    </message>
    <message>
        <source>&amp;Discard</source>
        <translation>&amp;Отбросить</translation>
    </message>
    <message>
        <source>&amp;Later</source>
        <translation>&amp;Позже</translation>
    </message>
    <message>
        <source>Recovered %1: the changes are not saved yet</source>
        <translation>%1 восстановлен: изменения ещё не сохранены</translation>
    </message>
    <message>
        <source>Recovery copies that could not be read: %1</source>
        <translation>Не удалось прочитать резервные копии: %1</translation>
    </message>
    <message>
        <source>Documents</source>
        <translation>Документы</translation>
    </message>
</context>
<context>
    <name>qbx::host::PluginMenu</name>
    <message>
        <source>No plug-ins found</source>
        <translation>Плагины не найдены</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>About</source>
        <translation>О плагине</translation>
    </message>
    <message>
        <source>Store plug-in settings in Plugins.ini</source>
        <translation>Хранить настройки плагинов в Plugins.ini</translation>
    </message>
    <message>
        <source>The setting could not be written to the registry.</source>
        <translation>Не удалось записать настройку в реестр.</translation>
    </message>
    <message>
        <source>Skipped plug-in modules: %1</source>
        <translation>Пропущены модули плагинов: %1</translation>
    </message>
    <message>
        <source>The plug-in %1 (%2) failed:
%3</source>
        <translation>Сбой плагина %1 (%2):
%3</translation>
    </message>
    <message>
        <source>Skipped plug-in modules:</source>
        <translation>Пропущены модули плагинов:</translation>
    </message>
</context>
<context>
    <name>quillbox</name>
    <message>
        <source>usage: quillbox [FILE...]
       quillbox --list-plugins
Opens each FILE (in its own encoding) in a tab of the editor&apos;s window; a FILE that does
not exist is a new document saved under that name. Plug-in modules (*.qbx) appear in the
Plugins menu.

  --list-plugins  register and load the modules and list them (file, menu name, path),
                  one a line; no display is needed
  --help          show this help and exit
  --version       show the version and exit
  --              end of options: what follows is a FILE even when it starts with &quot;-&quot;
</source>
        <translation>Использование: quillbox [ФАЙЛ...]
               quillbox --list-plugins
Открывает каждый ФАЙЛ (в его собственной кодировке) в отдельной вкладке окна
редактора; несуществующий ФАЙЛ становится новым документом, который сохранится
под этим именем. Модули плагинов (*.qbx) появляются в меню «Плагины».

  --list-plugins  зарегистрировать и загрузить модули и перечислить их (файл,
                  название в меню, путь), по одному в строке; дисплей не нужен
  --help          показать эту справку и выйти
  --version       показать версию и выйти
  --              конец параметров: всё, что дальше, — ФАЙЛ, даже если начинается с «-»
</translation>
    </message>
    <message>
        <source>%1 (see quillbox --help)</source>
        <translation>%1 (см. quillbox --help)</translation>
    </message>
    <message>
        <source>unknown option %1</source>
        <translation>неизвестный параметр %1</translation>
    </message>
    <message>
        <source>ignored relative folders %1</source>
        <translation>пропущены относительные пути к папкам %1</translation>
    </message>
    <message>
        <source>ignored relative folder %1</source>
        <translation>пропущен относительный путь к папке %1</translation>
    </message>
    <message>
        <source>the output could not be written: %1</source>
        <translation>не удалось записать вывод: %1</translation>
    </message>
    <message>
        <source>skipped plug-in module %1</source>
        <translation>пропущен модуль плагина %1</translation>
    </message>
    <message>
        <source>no display (DISPLAY and WAYLAND_DISPLAY are not set); it needs a graphical session</source>
        <translation>нет дисплея (не заданы DISPLAY и WAYLAND_DISPLAY); нужен графический сеанс</translation>
    </message>
    <message>
        <source>%1 stopped Quillbox during %2; it was not loaded. Load it again?</source>
        <translation>%1 остановил Quillbox во время вызова %2; модуль не загружен. Загрузить его снова?</translation>
    </message>
    <message>
        <source>module not found: %1</source>
        <translation>модуль не найден: %1</translation>
    </message>
    <message>
        <source>not a regular file: %1 (%2)</source>
        <translation>не обычный файл: %1 (%2)</translation>
    </message>
    <message>
        <source>cannot read %1: %2</source>
        <translation>не удаётся прочитать %1: %2</translation>
    </message>
    <message>
        <source>file is cut short: %1 (%2)</source>
        <translation>файл обрезан: %1 (%2)</translation>
    </message>
    <message>
        <source>built for another machine: %1 (%2)</source>
        <translation>собран для другой архитектуры: %1 (%2)</translation>
    </message>
    <message>
        <source>not a module: %1 (%2)</source>
        <translation>не модуль: %1 (%2)</translation>
    </message>
    <message>
        <source>entry point %2 not found in %1</source>
        <translation>точка входа %2 не найдена в %1</translation>
    </message>
    <message>
        <source>%2 in %1 failed: %3</source>
        <translation>ошибка %2 в %1: %3</translation>
    </message>
    <message>
        <source>%1: threw a C++ exception in %2</source>
        <translation>%1: исключение C++ в %2</translation>
    </message>
    <message>
        <source>%1: threw a C++ exception in %2 (%3)</source>
        <translation>%1: исключение C++ в %2 (%3)</translation>
    </message>
    <message>
        <source>%1: did not answer in %2 s (%3)</source>
        <translation>%1: не ответил за %2 с (%3)</translation>
    </message>
    <message>
        <source>%1: crashed (%2) %3</source>
        <translation>%1: аварийно завершился (%2) %3</translation>
    </message>
    <message>
        <source>%1: was ended (%2) %3</source>
        <translation>%1: был завершён (%2) %3</translation>
    </message>
    <message>
        <source>%1: exited (status %2) %3</source>
        <translation>%1: завершился (код %2) %3</translation>
    </message>
    <message>
        <source>%1: could not be probed (%2)</source>
        <translation>%1: не удалось проверить (%2)</translation>
    </message>
    <message>
        <source>%1: could not be probed: %2: %3</source>
        <translation>%1: не удалось проверить: %2: %3</translation>
    </message>
    <message>
        <source>%1: could not be run (%2)</source>
        <translation>%1: не удалось запустить (%2)</translation>
    </message>
    <message>
        <source>%1: failed its probe</source>
        <translation>%1: не прошёл проверку</translation>
    </message>
    <message>
        <source>%1: hidden by %2</source>
        <translation>%1: скрыт модулем %2</translation>
    </message>
    <message>
        <source>%1: the file name is not UTF-8</source>
        <translation>%1: имя файла не в UTF-8</translation>
    </message>
    <message>
        <source>%1: the class %2 is not registered (%3)</source>
        <translation>%1: класс %2 не зарегистрирован (%3)</translation>
    </message>
    <message>
        <source>%1: cannot create %2 (%3)</source>
        <translation>%1: не удаётся создать %2 (%3)</translation>
    </message>
    <message>
        <source>%1: %2 has no InitPlugin or Plugin member</source>
        <translation>%1: у %2 нет метода InitPlugin или Plugin</translation>
    </message>
    <message>
        <source>%1: InitPlugin failed: %2</source>
        <translation>%1: ошибка InitPlugin: %2</translation>
    </message>
    <message>
        <source>%1: InitPlugin failed: %2 (%3)</source>
        <translation>%1: ошибка InitPlugin: %2 (%3)</translation>
    </message>
    <message>
        <source>%1: InitPlugin gave no menu entry</source>
        <translation>%1: InitPlugin не дал пункта меню</translation>
    </message>
    <message>
        <source>%1: threw a C++ exception %2</source>
        <translation>%1: исключение C++ %2</translation>
    </message>
    <message>
        <source>%1: threw a C++ exception %2 (%3)</source>
        <translation>%1: исключение C++ %2 (%3)</translation>
    </message>
    <message>
        <source>%1: the COM runtime did not start</source>
        <translation>%1: среда COM не запустилась</translation>
    </message>
    <message>
        <source>%1: stopped Quillbox during %2 at an earlier start (%3); left out</source>
        <translation>%1: остановил Quillbox во время %2 при прошлом запуске (%3); не загружен</translation>
    </message>
    <message>
        <source>while starting</source>
        <translation>при запуске</translation>
    </message>
    <message>
        <source>while loading</source>
        <translation>при загрузке</translation>
    </message>
    <message>
        <source>in DllRegisterServer</source>
        <translation>в DllRegisterServer</translation>
    </message>
    <message>
        <source>while creating %1</source>
        <translation>при создании %1</translation>
    </message>
    <message>
        <source>in InitPlugin</source>
        <translation>в InitPlugin</translation>
    </message>
    <message>
        <source>a folder</source>
        <translation>папка</translation>
    </message>
    <message>
        <source>a FIFO</source>
        <translation>канал FIFO</translation>
    </message>
    <message>
        <source>a socket</source>
        <translation>сокет</translation>
    </message>
    <message>
        <source>a device</source>
        <translation>устройство</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>не обычный файл</translation>
    </message>
    <message>
        <source>%1 (%2) stopped Quillbox during %3; it was not loaded. Load it again?</source>
        <translation>%1 (%2) остановил Quillbox во время вызова %3; модуль не загружен. Загрузить его снова?</translation>
    </message>
    <message>
        <source>%1: the name is not valid UTF-8; Quillbox cannot open a file of this name, nor save one under it</source>
        <translation>%1: имя не в кодировке UTF-8; Quillbox не может ни открыть файл с таким именем, ни сохранить файл под ним</translation>
    </message>
</context>
</TS>
